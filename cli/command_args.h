#pragma once

#include <string>

namespace vorlo::cli {

// What the command line said to a command, already checked: files are
// given, numbers lie in their ranges. Filled by ParseCommandLine; each
// command reads only the fields it declared.
struct CommandArgs {
    // The second word of settings (show, normalize) and eeprom (read, write, dump, restore).
    std::string action;
    // The file a command works on; for settings normalize the input.
    std::string file;
    // settings normalize: the file written; image: --out.
    std::string outFile;
    // The question before a write is answered already (--yes).
    bool yes = false;
    // list --all
    bool all = false;
    // save --legend; the default legend when not given.
    std::string legend;
    bool legendGiven = false;
    // calibrate --tester, as typed (checked to fit three Latin-1 bytes).
    std::string tester;
    // watch: one JSON object per tick as it goes (--json), and how many
    // ticks (0: until stopped).
    bool jsonStream = false;
    int count = 0;
    // eeprom read: the range of addresses, both ends included.
    int from = 0;
    int to = 0;
    bool toGiven = false;
    // eeprom write
    int address = 0;
    int value = 0;
    // history: the filters (checked), the CSV form, the summary, and the ID
    // of show.
    std::string device;
    std::string operation;
    std::string since;
    std::string until;
    std::string station;
    std::string operatorName;
    std::string lot;
    std::string limit; // with all: every record
    bool includeSimulated = false;
    bool failed = false;
    bool csv = false;
    bool summary = false;
    std::string by; // --summary --by slot
    std::string recordId;
    // history report: the page, the JUnit and the CSV file written.
    std::string reportHtml;
    std::string reportJunit;
    std::string reportCsv;
    // station: only check the recipe; end after this many units (0: no
    // limit) or this long (--for); a bell on pass and fail. Its lot and
    // operator are the fields above.
    bool check = false;
    int units = 0;
    std::string duration;
    bool sound = false;
    // station: the units started are retests; unit labels from standard
    // input; list the fixtures' cycles, or start a fixture's new count.
    bool retest = false;
    bool labels = false;
    bool fixtures = false;
    std::string fixtureServiced; // a port ID, checked
};

} // namespace vorlo::cli
