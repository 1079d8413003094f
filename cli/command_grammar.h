#pragma once

#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace vorlo::cli {

struct GrammarNotes;

// What one command accepts, said in a few words and read by CLI11 (see
// cli/command_line.cpp, the only place that knows the library). All texts
// are German message ids, translated as the grammar is built.
class CommandGrammar {
public:
    using Check = std::string (*)(const std::string& value); // "" when fine, else the complaint

    CommandGrammar(CLI::App& app, GrammarNotes& notes) : app_(&app), notes_(&notes) {}

    // A switch such as "-y,--yes".
    void Switch(const char* names, const char* help, bool& target);
    // An option with a value ("--legend TEXT"); given, when set, tells that it came.
    void Option(const char* names, const char* valueName, const char* help, std::string& target,
                bool* given = nullptr, Check check = nullptr);
    // An option with a whole number in [minimum, maximum], decimal or 0x-hex.
    void NumberOption(const char* names, const char* valueName, const char* help, int& target, int minimum,
                      int maximum);
    // A word in its place; missing is what to say when it is left out, or
    // null when it may be.
    void Word(const char* name, const char* help, std::string& target, const char* missing);
    // A whole number in its place, as NumberOption.
    void NumberWord(const char* name, const char* help, int& target, int minimum, int maximum,
                    const char* missing, bool* given = nullptr);
    // A second word naming what to do ("eeprom read"): its own grammar.
    // action is set to name when it is chosen.
    CommandGrammar Action(const char* name, const char* help, std::string& action);
    // What to say when none of the actions is given.
    void ActionMissing(const char* message);
    // A line for the end of the help, above the pointer to the general options.
    void Note(const char* text);

private:
    CLI::App* app_;
    GrammarNotes* notes_;
};

} // namespace vorlo::cli
