#include "cli/command_line.h"

#include "cli/grammar_app.h"
#include "cli/service_args.h"
#include "cli/settings_output.h"
#include "common/closest_word.h"
#include "common/text.h"
#include "common/translate.h"
#include "frontend/history_setting.h"
#include "history/store_factory.h"

#include <algorithm>
#include <optional>
#include <ostream>

namespace vorlo::cli {

namespace {

// Every level takes the options of the levels above (vorlo read --json),
// and leaves unknown words for us to report in the user's language.
void Configure(CLI::App& app, const std::string& group)
{
    app.fallthrough();
    app.allow_extras();
    // One command, one action: a second command word is an extra, never a
    // second command run silently instead of the first.
    app.require_subcommand(0, 1);
    app.group(group);
    // The help switch is made with the command, before our group name.
    if (app.get_help_ptr() != nullptr) app.get_help_ptr()->group(Tr("Optionen"));
    // Every command takes them; its help names them, vorlo --help explains them.
    app.footer(Tr("Allgemeine Optionen, auch nach dem Befehl: --sim[=SZENARIO.json], --sim-state DATEI, "
                  "--virtual-time, --trace DATEI, --port ID|all, --lang de|en, --json, --history URL|off; "
                  "vorlo --help erklärt sie."));
}

// CLI11's layout with our words; --sim shows the value it may take.
class HelpFormat final : public CLI::Formatter {
public:
    // label() replaces CLI11's text for a key, so the keys must stay spelled as the library spells
    // them.
    HelpFormat()
    {
        label("Usage", Tr("Aufruf"));
        label("OPTIONS", Tr("OPTIONEN"));
        label("SUBCOMMAND", Tr("BEFEHL"));
        label("Positionals", Tr("Argumente"));
        column_width(28);
    }

    // The flag is declared as "--sim{}", and CLI11 prints the braces with the name. They are
    // swapped for the optional value, which gives "--sim[=SZENARIO.json]"; names without braces
    // pass unchanged.
    std::string make_option_name(const CLI::Option* option, bool positional) const override
    {
        std::string name = Formatter::make_option_name(option, positional);
        const auto braces = name.find("{}");
        if (braces != std::string::npos) name.replace(braces, 2, "[=" + Tr("SZENARIO.json") + "]");
        return name;
    }

    // A word left out is named in the usage line already.
    std::string make_option_opts(const CLI::Option* option) const override
    {
        std::string opts = Formatter::make_option_opts(option);
        const std::string required = " REQUIRED";
        const auto at = opts.find(required);
        if (at != std::string::npos) opts.erase(at, required.size());
        return opts;
    }
};

// CLI11 takes an empty string as success and other text as the complaint, the same contract as
// CommandGrammar::Check. The function pointer is copied into the lambda.
CLI::Validator CheckWith(CommandGrammar::Check check)
{
    return CLI::Validator([check](std::string& value) { return check(value); }, "", "");
}

// Takes decimal and 0x-hex and hands CLI11 the decimal.
CLI::Validator NumberIn(int minimum, int maximum)
{
    // The string is rewritten in place, so with 31 in range a typed "0x1F" reaches the conversion
    // as "31". This needs transform() at the call site, because check() would drop the change.
    return CLI::Validator(
        [minimum, maximum](std::string& value) {
            const auto n = ParseNumberInRange(value, minimum, maximum);
            if (!n) return RangeError(minimum, maximum, value);
            value = std::to_string(*n);
            return std::string();
        },
        "", "");
}

// A port ID in decimal or 0x-hex, as list shows it and as an adapter's
// EEPROM holds it.
std::optional<std::uint32_t> ParsePortId(const std::string& value)
{
    const auto n = ParseUnsigned(value, 0xFFFFFFFFu);
    if (!n) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

// Empty means accepted. "all" passes because ParseCommandLine turns it into allPorts instead of
// reading it as an ID.
std::string PortIdError(const std::string& value)
{
    if (value == "all" || ParsePortId(value)) return {};
    return Format(Tr("erwartet eine Port-ID 0 bis 4294967295 (dezimal oder 0x..), erhalten \"%s\"").c_str(),
                  value.c_str());
}

std::string LanguageError(const std::string& value)
{
    if (IsKnownLanguage(value)) return {};
    return Format(Tr("erwartet de oder en, erhalten \"%s\"").c_str(), value.c_str());
}

// The deepest command or action chosen, and its words ("vorlo eeprom read").
CLI::App* Chosen(CLI::App& app, std::string& path)
{
    // get_subcommands() without a filter lists the parsed subcommands, at most one per level
    // because of require_subcommand(0, 1). path is rebuilt from the start, so callers may pass the
    // same string again.
    CLI::App* at = &app;
    path = "vorlo";
    while (!at->get_subcommands().empty()) {
        at = at->get_subcommands().front();
        path += " " + at->get_name();
    }
    return at;
}

// "--trace: 1 required TEXT missing" names the option before the colon.
std::string OptionNamed(const std::string& message)
{
    // Without a colon find gives npos, and the whole message is returned.
    return message.substr(0, message.find(':'));
}

// Reports the first required option of this level that has no value. One without a note is named
// by its own name; the last text covers a level where nothing is found missing.
std::string MissingWord(const CLI::App& at, const GrammarNotes& notes)
{
    for (const CLI::Option* o : at.get_options()) {
        if (!o->get_required() || o->count() > 0) continue;
        const auto note = notes.missingWord.find(o);
        return note != notes.missingWord.end() ? note->second : Format(Tr("%s fehlt").c_str(), o->get_name().c_str());
    }
    return Tr("Argument fehlt");
}

// What stands before "--": options the parser must not see as values.
std::vector<std::string> OptionWords(int argc, char** argv)
{
    // Begins at 1 to leave out the program name. ParseCommandLine also uses the count of these
    // words to find where "--" stood.
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") break;
        words.push_back(a);
    }
    return words;
}

// Matches a name alone or with an attached value: "--json" and "--json=1" count, "--jsonx" does
// not.
bool Asked(const std::vector<std::string>& words, std::initializer_list<const char*> names)
{
    for (const auto& w : words)
        for (const char* n : names)
            if (w == n || w.rfind(std::string(n) + "=", 0) == 0) return true;
    return false;
}

// Searches depth first, this level before its subcommands, and returns the first match. The empty
// filter lists all declared subcommands, not just the parsed ones, so this works before the parse
// too.
const CLI::Option* FindOption(const CLI::App& app, const std::string& name)
{
    if (const CLI::Option* o = app.get_option_no_throw(name)) return o;
    for (const CLI::App* sub : app.get_subcommands({}))
        if (const CLI::Option* o = FindOption(*sub, name)) return o;
    return nullptr;
}

// CLI11 takes the next word for "--out=" and reads "--yes=x" as a value to
// convert; both are said here, before it can.
std::string ValueMisuse(const CLI::App& app, const CLI::Option* valueFlag, const std::vector<std::string>& words)
{
    for (const auto& w : words) {
        const auto eq = w.find('=');
        if (w.rfind("--", 0) != 0 || eq == std::string::npos) continue;
        const std::string name = w.substr(0, eq);
        const CLI::Option* o = FindOption(app, name);
        // An unknown name is left to the parse, which keeps it among the extras for ExtraWord to
        // report.
        if (o == nullptr) continue;
        // For "--out=" the sign is at 5 and the size is 6. This test comes before the exemption
        // below, so "--sim=" is refused as well.
        if (eq + 1 == w.size()) return Format(Tr("%s braucht einen Wert").c_str(), name.c_str());
        // A maximum of 0 marks a switch. valueFlag is --sim, which is declared as a switch but may
        // carry a scenario.
        if (o->get_expected_max() == 0 && o != valueFlag)
            return Format(Tr("%s nimmt keinen Wert an").c_str(), name.c_str());
    }
    return {};
}

// "; meinten Sie: read?" when one of names is close to word.
std::string Suggestion(const std::vector<std::string>& names, const std::string& word)
{
    const auto closest = ClosestWord(word, names);
    if (!closest) return {};
    return "; " + Format(Tr("meinten Sie: %s?").c_str(), closest->c_str());
}

std::string CommandSuggestion(const CLI::App& at, const std::string& word)
{
    std::vector<std::string> names;
    for (const CLI::App* sub : at.get_subcommands({})) names.push_back(sub->get_name());
    return Suggestion(names, word);
}

// The long options that at takes, its own and those of the levels above it
// (every level takes them); "--prot" is close to "--port". Compared without
// their dashes, which tell nothing apart.
std::string OptionSuggestion(const CLI::App& at, const std::string& word)
{
    if (word.rfind("--", 0) != 0) return {};
    std::vector<std::string> names;
    for (const CLI::App* level = &at; level != nullptr; level = level->get_parent())
        for (const CLI::Option* o : level->get_options())
            for (const auto& l : o->get_lnames()) names.push_back(l);
    const auto closest = ClosestWord(word.substr(2, word.find('=') - 2), names);
    if (!closest) return {};
    return "; " + Format(Tr("meinten Sie: %s?").c_str(), ("--" + *closest).c_str());
}

// The first word nobody took, said in the user's language; "" when none is left.
// afterEnd: the words after "--", where nothing is an option.
std::string ExtraWord(CLI::App& app, const GrammarNotes& notes, const std::vector<std::string>& afterEnd)
{
    std::vector<std::string> extras = app.remaining(true);
    std::erase(extras, "--"); // CLI11 keeps the end-of-options mark among the extras
    if (extras.empty()) return {};
    std::string path;
    const CLI::App* chosen = Chosen(app, path);
    const std::string& word = extras.front();
    if (std::find(afterEnd.begin(), afterEnd.end(), word) != afterEnd.end())
        return Format(Tr("unerwartetes Argument \"%s\" (nach -- ist jedes Wort ein Argument, keine Option)").c_str(),
                      word.c_str());
    if (word.size() > 1 && word[0] == '-')
        return Format(Tr("unbekannte Option \"%s\"").c_str(), word.c_str()) + OptionSuggestion(*chosen, word);
    if (chosen == &app)
        return Format(Tr("unbekannter Befehl \"%s\"").c_str(), word.c_str()) + CommandSuggestion(app, word);
    if (notes.missingAction.count(chosen) != 0)
        return Format(Tr("unbekannter Unterbefehl \"%s\"").c_str(), word.c_str()) + CommandSuggestion(*chosen, word);
    return Format(Tr("unerwartetes Argument \"%s\"").c_str(), word.c_str());
}

// Serves as the check of --history and again for a setting that comes from elsewhere, so both are
// refused with the same words.
std::string HistoryError(const std::string& value)
{
    std::string error;
    const auto location = history::ParseStoreLocation(value, error);
    if (!error.empty()) return error;
    // Off is the one kind exempt here; a PostgreSQL location needs SQLite in the build as well and
    // is refused at this point without it.
    if (location.kind != history::StoreLocation::Kind::Off && !history::HasSqlite())
        return Tr("Verlauf: diese Ausgabe von vorlo wurde ohne SQLite gebaut und zeichnet nichts auf");
    if (location.kind == history::StoreLocation::Kind::Postgres && !history::HasPostgres())
        return Tr("ein PostgreSQL-Verlauf geht in dieser Ausgabe nicht (nur unter Linux); "
                  "ohne --history schreibt vorlo in eine SQLite-Datei");
    return {};
}

// The options before the command; --port and --lang come as text, checked.
const CLI::Option* AddGlobalOptions(CLI::App& app, GlobalOptions& o, std::vector<std::string>& ports,
                                    std::string& language)
{
    // The pointer is returned because ParseCommandLine reads its count() to decide whether devices
    // are simulated, and ValueMisuse exempts this option by its identity.
    const CLI::Option* sim = app.add_flag(
        "--sim{}", o.scenarioPath,
        Tr("simulierte Geräte statt echter Adapter: aus SZENARIO.json oder das eingebaute Szenario"));
    app.add_flag("--virtual-time", o.virtualTime, Tr("Pausen und Wartezeiten der Simulation ohne Warten"));
    app.add_option("--trace", o.tracePath, Tr("jedes Byte auf der Leitung mit Zeit in DATEI mitschreiben"))
        ->type_name(Tr("DATEI"));
    // TakeAll overrides the TakeLast default set in Grammar, so "--port 1 --port 2" keeps both.
    // One value per occurrence and no extra arguments keep a command word that follows from being
    // taken as a second ID.
    app.add_option("--port", ports, Tr("Adapter mit dieser Port-ID; mehrfach oder all für mehrere zugleich"))
        ->type_name(Tr("ID|all"))
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(CheckWith(PortIdError));
    app.add_option("--lang", language, Tr("Sprache der Ausgabe"))->type_name("de|en")->check(CheckWith(LanguageError));
    app.add_option("--sim-state", o.simStatePath,
                   Tr("EEPROM, Flash und Zähler der simulierten Geräte in DATEI fortführen"))
        ->type_name(Tr("DATEI"));
    app.add_flag("--json", o.json, Tr("ein JSON-Dokument mit Ergebnis und Protokoll ausgeben"));
    app.add_option("--history", o.history,
                   Tr("Verlauf der Gerätevorgänge: off, eine SQLite-Datei oder postgresql://HOST/DB"))
        ->type_name("URL|off")
        ->check(CheckWith(HistoryError));
    app.add_flag("--history-required", o.historyRequired,
                 Tr("ein Gerätebefehl schlägt fehl, wenn sein Eintrag weder gespeichert noch zurückgehalten wurde"));
    return sim;
}

} // namespace

void CommandGrammar::Switch(const char* names, const char* help, bool& target)
{
    app_->add_flag(names, target, Tr(help));
}

void CommandGrammar::Option(const char* names, const char* valueName, const char* help, std::string& target,
                            bool* given, Check check)
{
    // The function runs only when the option came, so given is reliable even if the typed text
    // equals the default. The lambda refers to target and given, which must outlive the parse.
    auto* o = app_->add_option_function<std::string>(
        names,
        [&target, given](const std::string& value) {
            target = value;
            if (given != nullptr) *given = true;
        },
        Tr(help));
    o->type_name(Tr(valueName))->allow_extra_args(false);
    if (check != nullptr) o->check(CheckWith(check));
    // A value named like a file ("ABBILD.bin") is one.
    if (std::string(valueName).find('.') != std::string::npos) notes_->files.insert(o);
}

void CommandGrammar::NumberOption(const char* names, const char* valueName, const char* help, int& target,
                                  int minimum, int maximum)
{
    app_->add_option(names, target, Tr(help))
        ->type_name(Tr(valueName))
        ->allow_extra_args(false)
        ->transform(NumberIn(minimum, maximum));
}

void CommandGrammar::Word(const char* name, const char* help, std::string& target, const char* missing)
{
    auto* o = app_->add_option(Tr(name), target, Tr(help))->type_name("");
    // Each word set up here counts as a file name; TakesFiles relies on that to offer files in the
    // completion.
    notes_->files.insert(o);
    // With null the word is optional, and target keeps the value it had when nothing is typed.
    if (missing == nullptr) return;
    o->required();
    notes_->missingWord[o] = Tr(missing);
    // "" names no file either.
    const std::string complaint = Tr(missing);
    o->check(CLI::Validator([complaint](std::string& value) { return value.empty() ? complaint : std::string(); },
                            "", ""));
}

void CommandGrammar::NumberWord(const char* name, const char* help, int& target, int minimum, int maximum,
                                const char* missing, bool* given)
{
    // NumberIn rewrites hex to decimal before CLI11 converts to int. Unlike Word, nothing is added
    // to files, so completion does not offer file names for a number.
    auto* o = app_->add_option_function<int>(
                      Tr(name),
                      [&target, given](int value) {
                          target = value;
                          if (given != nullptr) *given = true;
                      },
                      Tr(help))
                  ->type_name("")
                  ->transform(NumberIn(minimum, maximum));
    if (missing == nullptr) return;
    o->required();
    notes_->missingWord[o] = Tr(missing);
}

CommandGrammar CommandGrammar::Action(const char* name, const char* help, std::string& action)
{
    CLI::App* sub = app_->add_subcommand(name, Tr(help));
    Configure(*sub, Tr("Unterbefehle"));
    const std::string word = name;
    // CLI11 calls this on entering the subcommand, before it parses the words that follow. The
    // lambda owns its copy of the name but refers to action, which must outlive the parse.
    sub->preparse_callback([&action, word](std::size_t) { action = word; });
    return CommandGrammar(*sub, *notes_);
}

void CommandGrammar::ActionMissing(const char* message) { notes_->missingAction[app_] = Tr(message); }

// Puts the text in front of the present footer, so of two notes the one added later stands first.
// Configure sets the footer outright and therefore has to run before this.
void CommandGrammar::Note(const char* text) { app_->footer(Tr(text) + "\n" + app_->get_footer()); }

Grammar::Grammar(ParsedCommandLine& r)
    : app(Tr("Vorlo-Manager auf der Kommandozeile: Taster über FTDI-Adapter einrichten, prüfen und flashen"),
          "vorlo"),
      format(std::make_shared<HelpFormat>())
{
    app.formatter(format);
    app.option_defaults()->group(Tr("Optionen"));
    // An option given twice means what it says the last time, as the
    // language peeked before parsing does.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_flag("-h,--help", Tr("diese Hilfe zeigen"));
    app.set_version_flag("--version", std::string("vorlo ") + VORLO_VERSION, Tr("Versionsnummer zeigen"));
    app.allow_extras();
    app.require_subcommand(0, 1);
    app.footer(Tr("Jeder Befehl zeigt mit --help seine Hilfe."));
    sim = AddGlobalOptions(app, r.options, ports, language);
    for (const Command& c : Commands()) {
        CLI::App* sub = app.add_subcommand(c.name, Tr(c.summary));
        Configure(*sub, Tr("Befehle"));
        CommandGrammar grammar(*sub, notes);
        c.grammar(grammar, r.args);
        commands.emplace_back(sub, &c);
    }
}

ParsedCommandLine ParseCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    ParsedCommandLine r;
    GlobalOptions& o = r.options;
    Grammar grammar(r);
    CLI::App& app = grammar.app;
    const auto& format = grammar.format;
    const CLI::Option* sim = grammar.sim;
    const GrammarNotes& notes = grammar.notes;
    const auto& commands = grammar.commands;
    const std::vector<std::string>& ports = grammar.ports;
    const std::string& language = grammar.language;

    const std::vector<std::string> words = OptionWords(argc, argv);
    std::vector<std::string> afterEnd;
    for (int i = static_cast<int>(words.size()) + 2; i < argc; ++i) afterEnd.push_back(argv[i]);
    const bool helpAsked = Asked(words, {"-h", "--help"});
    const bool jsonAsked = Asked(words, {"--json"});
    std::string path;
    // withUsage: the command's usage line follows (the whole help when no
    // command was recognised).
    auto usageError = [&](const std::string& message, bool withUsage) {
        CLI::App* at = Chosen(app, path);
        r.finished = true;
        if (helpAsked) {
            // Asking for help is never wrong, whatever else stands there.
            out << app.help();
            return r;
        }
        err << path << ": " << message << "\n";
        if (withUsage) err << (at == &app ? app.help() : format->make_usage(at, path));
        // A script that asked for JSON gets its document for this failure too.
        if (jsonAsked)
            out << DumpJson(FailureDocument(kExitUsage, ErrorCode::Usage, message, {path + ": " + message})) << "\n";
        r.status = kExitUsage;
        return r;
    };

    const std::string misuse = ValueMisuse(app, sim, words);
    if (!misuse.empty()) return usageError(misuse, false);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        r.finished = true;
        return r;
    } catch (const CLI::CallForVersion& e) {
        if (helpAsked) out << app.help();
        else out << e.what() << "\n";
        r.finished = true;
        return r;
    } catch (const CLI::RequiredError&) {
        // A word CLI11 could not place explains a missing one better.
        const std::string extra = ExtraWord(app, notes, afterEnd);
        return usageError(extra.empty() ? MissingWord(*Chosen(app, path), notes) : extra, true);
    } catch (const CLI::ArgumentMismatch& e) {
        return usageError(Format(Tr("%s braucht einen Wert").c_str(), OptionNamed(e.what()).c_str()), false);
    } catch (const CLI::ValidationError& e) {
        return usageError(e.what(), false);
    } catch (const CLI::ParseError& e) {
        return usageError(Format(Tr("ungültiger Aufruf: %s").c_str(), e.what()), true);
    }
    const std::string extra = ExtraWord(app, notes, afterEnd);
    if (!extra.empty()) return usageError(extra, true);

    if (sim->count() > 0) o.simulated = true;
    o.language = language;
    for (const std::string& p : ports) {
        if (p == "all") {
            o.allPorts = true;
            continue;
        }
        const std::uint32_t id = ParsePortId(p).value_or(0);
        if (!o.portId) o.portId = id;
        o.ports.push_back(id);
    }
    // Every adapter and one of them cannot both be meant.
    if (o.allPorts && !o.ports.empty())
        return usageError(Tr("--port all und --port ID schließen einander aus"), false);
    // Real hardware needs its pauses and time-outs in real time.
    if (o.virtualTime && !o.simulated) return usageError(Tr("--virtual-time gilt nur zusammen mit --sim."), false);
    if (!o.simStatePath.empty() && !o.simulated)
        return usageError(Tr("--sim-state gilt nur zusammen mit --sim."), false);
    const CLI::App* chosen = Chosen(app, path);
    if (chosen == &app) return usageError(Tr("kein Befehl angegeben"), true);
    const auto missing = notes.missingAction.find(chosen);
    if (missing != notes.missingAction.end()) return usageError(missing->second, true);

    for (const auto& [sub, command] : commands)
        if (app.got_subcommand(sub)) r.command = command;
    // One JSON object per line as it goes, not one document at the end.
    if (o.json && r.command->StreamsJson(r.args)) {
        o.json = false;
        r.args.jsonStream = true;
    }
    // Where the history goes is one setting: from the environment or the
    // window's preferences it is checked as --history is.
    if (o.history.empty()) {
        const auto chosen = frontend::ChooseSettingOutsideWindow();
        const std::string complaint = chosen.value.empty() ? std::string() : HistoryError(chosen.value);
        if (!complaint.empty()) return usageError(chosen.source + ": " + complaint, false);
        o.history = chosen.value;
    }
    if (!o.historyRequired) o.historyRequired = frontend::RequiredOutsideWindow();
    return r;
}

} // namespace vorlo::cli
