#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vorlo {

struct AppOptions {
    bool simulated = false;
    std::string scenarioPath;
    std::string simStatePath; // simulated devices keep EEPROM and flash here
    bool virtualTime = false;
    std::string language = "de";
    bool quitAfterShow = false; // start-up measurement: leave once the window is up
    std::string screenshotPath; // save a picture of the window, then leave
    std::string tracePath;      // every byte on the line, as the vorlo command writes it
    // The production station's board instead of the main window.
    std::string stationRecipe;
    std::string lot;
    std::string operatorName; // empty: VORLO_OPERATOR, else the account
    int units = 0;            // stop taking units after this many (0: no limit)
};

// Parses the arguments after Qt has taken its own; on a usage error, error
// holds the message and nothing else is valid.
struct ParsedOptions {
    AppOptions options;
    std::string error;
    bool help = false;
    bool version = false;
};
ParsedOptions ParseAppOptions(const std::vector<std::string>& args);

// Sets the language up from --lang first, then parses the arguments (argv
// as main gets it, Qt's own options included). Handles --help and usage
// errors (exit status 2) itself and returns the status when the program
// ends here; otherwise fills options and returns nothing.
std::optional<int> StartOptions(int argc, char** argv, std::ostream& out, std::ostream& err, AppOptions& options);

// The whole program: window, message loop, exit status.
int RunApplication(int argc, char** argv);

} // namespace vorlo
