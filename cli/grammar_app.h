#pragma once

// The command line as CLI11 holds it: built from the command table by
// cli/command_line.cpp, read there to parse and by cli/bash_completion.cpp
// to write the shell's completion. No other file knows the library.

#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorlo::cli {

// What to say when a word or an action is left out; CLI11's own texts are
// English only.
struct GrammarNotes {
    std::map<const CLI::Option*, std::string> missingWord;
    std::map<const CLI::App*, std::string> missingAction;
    // Words and option values that name a file (for the shell's completion).
    std::set<const CLI::Option*> files;
};

// The whole grammar: the global options and every command of the table,
// bound to the fields of r.
struct Grammar {
    explicit Grammar(ParsedCommandLine& r);

    CLI::App app;
    std::shared_ptr<CLI::Formatter> format;
    const CLI::Option* sim = nullptr;
    GrammarNotes notes;
    std::vector<std::pair<const CLI::App*, const Command*>> commands;
    std::vector<std::string> ports;
    std::string language = "de";
};

} // namespace vorlo::cli
