// Every text vorlo prints in English mode is English: each command of the
// table is run in its usual outcomes and failures, and the output is searched
// for German. Extraction and msgcmp check the texts that pass through Tr();
// this finds those that never did (a literal printed as it stands, a
// catalogue entry the build lost).

#include "tests/cli/cli_run.h"
#include "tests/po_catalogue.h"
#include "tests/update/hex_text.h"
#include "cli/cli_context.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vorlo::cli {
namespace {

using testing::Has;
using testing::TempDir;
using testing::Vorlo;

// msgid -> msgstr of the English catalogue.
std::map<std::string, std::string> EnglishCatalogue()
{
    std::map<std::string, std::string> entries;
    for (const auto& e : vorlo::testing::ReadPoCatalogue(VORLO_SOURCE_DIR "/po/en.po")) entries[e.msgid] = e.msgstr;
    return entries;
}

// Pieces of German text: the words between the directives of each message
// the English catalogue changes, where they are long enough to be telling
// and the English does not hold them too.
std::vector<std::string> GermanPieces()
{
    std::vector<std::string> pieces;
    // What the expression matches is thrown away: printf directives, line breaks, quotes and
    // colons, the places where printed text can differ from the message as written.
    const std::regex cut(R"(%[-+ #0-9.]*(l|ll|z)?[a-zA-Z%]|\n|\"|:)");
    for (const auto& [german, english] : EnglishCatalogue()) {
        if (german == english) continue;
        // Submatch -1 yields the text between the matches. For example "Datei fehlt: %s" is cut at
        // the colon and at %s into "Datei fehlt" and a lone blank. The first has 11 bytes and a
        // space and is kept if the English lacks it; the blank is trimmed away to nothing.
        for (std::sregex_token_iterator it(german.begin(), german.end(), cut, -1), end; it != end; ++it) {
            std::string piece = *it;
            // On a piece of nothing but blanks and punctuation find_first_not_of gives npos and
            // this erase empties it. The next line then adds 1 to npos, gets 0 and erases from an
            // empty string, which is allowed.
            piece.erase(0, piece.find_first_not_of(" .,;()[]!?-"));
            piece.erase(piece.find_last_not_of(" .,;()[]!?-") + 1);
            // The length is in bytes, so an umlaut in UTF-8 counts twice. A single word is left
            // out however long it is, as the piece needs a space inside.
            if (piece.size() >= 10 && piece.find(' ') != std::string::npos && !Has(english, piece))
                pieces.push_back(piece);
        }
    }
    return pieces;
}

// What gives German away besides the catalogue's own texts.
const char* const kGermanMarks[] = {"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß", "[j/N]", "Abgleich", " nicht ", " und ",
                                    " mit ", " der ", " die ", " das ", " ist ", "Fehler", "Gerät"};

TEST(EnglishOutput, everyCommandSpeaksEnglishThroughout)
{
    TempDir dir;
    const auto pieces = GermanPieces();
    // Without this check a catalogue that is empty or read wrongly would give no pieces, and the
    // searches for them would pass for want of anything to find.
    ASSERT_GT(pieces.size(), 200u);

    const auto state = dir.Path("state.json");
    // a.ini and dump.txt are just names at this point. The save and eeprom dump rows write them,
    // so those rows have to stay ahead of the ones that read the files.
    const auto ini = dir.Path("a.ini");
    const auto hex = dir.Write("a.hex", vorlo::test::Data(0x0000, 16) + "\n" + vorlo::test::kEnd + "\n");
    const auto badHex = dir.Write("bad.hex", vorlo::test::Data(0x0000, 16) + "\n:0400000001\n");
    const auto dump = dir.Path("dump.txt");
    const auto badDump = dir.Write("bad-dump.txt", "# Vorlo EEPROM x\n");
    const auto empty = dir.Write("empty.json", R"({"adapters":[]})");
    const auto silent = dir.Write(
        "silent.json", R"({"adapters":[{"chipType":5,"portId":1,"device":{"faults":[{"kind":"noReply"}]}}]})");
    const auto ignoring = dir.Write(
        "ignoring.json",
        R"({"adapters":[{"chipType":5,"portId":1,"device":{"faults":[{"kind":"ignoreWrite","on":"writeByte"}]}}]})");
    const auto notJson = dir.Write("not.json", "{adapters");
    const auto wrongKey = dir.Write("wrong.json", R"({"adapters":[{"chipType":5,"portId":1,"colour":3}]})");
    const auto badState = dir.Write("bad-state.json", R"({"format":1})");
    const std::string uncalibrated = std::string("--sim=") + VORLO_SCENARIO_DIR + "/uncalibrated.json";
    const std::string line = std::string("--sim=") + VORLO_SCENARIO_DIR + "/production-line.json";
    const std::string sim = "--sim";

    // input answers the confirmation of commands run without --yes; n declines, and the question
    // itself gets into the searched output. Rows run in order and depend on it: the history rows
    // read the database that the row with --history and read has written.
    const struct {
        std::vector<std::string> args;
        std::string input;
    } runs[] = {
        {{sim, "list"}, ""},
        {{sim, "list", "--all"}, ""},
        {{"--sim=" + empty, "list"}, ""},
        {{"--sim=" + empty, "read"}, ""},
        {{sim, "identify"}, ""},
        {{"--sim=" + silent, "identify"}, ""},
        {{"--sim=" + silent, "read"}, ""},
        {{sim, "read"}, ""},
        {{sim, "read", "--json"}, ""},
        {{sim, "save", ini}, ""},
        {{sim, "settings", "show", ini}, ""},
        {{sim, "settings", "normalize", ini, dir.Path("b.ini")}, ""},
        {{sim, "settings", "show", dir.Path("missing.ini")}, ""},
        {{sim, "send", ini}, "n\n"},
        {{sim, "send", ini, "--yes"}, ""},
        {{"--sim=" + ignoring, "send", ini, "--yes"}, ""},
        {{sim, "send", hex, "--yes"}, ""},
        {{sim, "diff", ini}, ""},
        {{sim, "disconnect"}, ""},
        {{sim, "calibrate"}, "n\n"},
        {{sim, "calibrate", "--yes", "--tester", "AB"}, ""},
        {{uncalibrated, "calibrate", "--yes", "--tester", "AB"}, ""},
        {{uncalibrated, "info"}, ""},
        {{sim, "info"}, ""},
        {{sim, "version"}, ""},
        {{sim, "watch", "--count", "2"}, ""},
        {{"--sim=" + silent, "watch", "--count", "2"}, ""},
        {{sim, "test-output"}, ""},
        {{sim, "eeprom", "read", "0", "3"}, ""},
        {{sim, "eeprom", "write", "20", "5"}, "n\n"},
        {{sim, "eeprom", "write", "20", "5", "--yes"}, ""},
        {{"--sim=" + ignoring, "eeprom", "write", "20", "5", "--yes"}, ""},
        {{sim, "eeprom", "dump", dump}, ""},
        {{sim, "eeprom", "restore", dump, "--yes"}, ""},
        {{sim, "eeprom", "restore", badDump, "--yes"}, ""},
        {{"--sim=" + ignoring, "eeprom", "restore", dump, "--yes"}, ""},
        {{sim, "image", hex}, ""},
        {{sim, "image", badHex}, ""},
        {{sim, "flash", hex}, "n\n"},
        {{sim, "flash", hex, "--yes"}, ""},
        {{sim, "flash", badHex, "--yes"}, ""},
        {{line, "--port", "all", "read"}, ""},
        {{line, "--port", "all", "send", ini}, ""},
        {{"--sim=" + notJson, "list"}, ""},
        {{"--sim=" + wrongKey, "list"}, ""},
        {{"--sim=" + dir.Path("missing.json"), "list"}, ""},
        {{sim, "--sim-state", badState, "list"}, ""},
        {{sim, "--history", dir.Path("history.sqlite"), "read"}, ""},
        {{"--history", dir.Path("history.sqlite"), "history"}, ""},
        {{"--history", dir.Path("history.sqlite"), "history", "show", "1"}, ""},
        {{"--history", dir.Path("history.sqlite"), "history", "--since", "today"}, ""},
        {{"--history", "off", "history"}, ""},
        {{"rad"}, ""},
        {{"send"}, ""},
        {{"eeprom", "read", "999"}, ""},
        {{"eeprom", "frob"}, ""},
        {{"--port", "x", "list"}, ""},
        {{"station", "--check", VORLO_SCENARIO_DIR "/station-recipe.ini"}, ""},
        {{"station", "--check", dir.Path("missing.ini")}, ""},
        {{"--virtual-time", "--sim=" VORLO_SCENARIO_DIR "/station-day.json", "station",
          VORLO_SCENARIO_DIR "/station-recipe.ini", "--units", "12"},
         ""},
    };
    std::set<std::string> covered;
    for (const auto& r : runs) {
        std::vector<std::string> args = {"--lang", "en", "--virtual-time"};
        // --virtual-time and --sim-state are refused without --sim, so rows that do not begin with
        // --sim get the language alone. The station-day row begins with --virtual-time, brings its
        // own --sim and so runs without the shared state file.
        if (r.args.front().rfind("--sim", 0) != 0) args = {"--lang", "en"};
        else args.push_back("--sim-state=" + state);
        // The row's words come after the common ones, and the last value of an option counts. That
        // is how the row with bad-state.json replaces the shared state file.
        args.insert(args.end(), r.args.begin(), r.args.end());
        std::string shown;
        for (const auto& a : r.args) shown += a + " ";
        // A command name is looked for at any position, since options and their values may stand
        // before it.
        for (const auto& a : r.args)
            for (const auto& c : Commands())
                if (a == c.name) covered.insert(a);
        // The status is not looked at, because many rows are meant to fail; the language of what
        // they print is the one thing tested.
        const auto result = Vorlo(args, r.input);
        for (const auto& text : {result.out, result.err}) {
            for (const auto& piece : pieces) EXPECT_FALSE(Has(text, piece)) << shown << ": \"" << piece << "\" in\n" << text;
            for (const char* mark : kGermanMarks) EXPECT_FALSE(Has(text, mark)) << shown << ": \"" << mark << "\" in\n" << text;
        }
    }
    // A command added to the table without a row above fails here, so the list of runs cannot fall
    // behind.
    for (const auto& c : Commands()) EXPECT_TRUE(covered.count(c.name)) << "no English run of " << c.name;
}

} // namespace
} // namespace vorlo::cli
