/*
 * Runs the vorlo command line in-process and compares its exit status, stdout and stderr with
 * expected texts, German unless a run passes --lang en. Several tests are tables: rows of
 * arguments with the expected status and message parts, and one loop that sends each row through
 * Vorlo(). The devices are simulated, either by the default scenario of a bare --sim or by a JSON
 * scenario written into the test's TempDir, where faults are set. What one call leaves for the
 * next is in files, such as a saved .ini or a --sim-state file. Two tests do without Vorlo(), as
 * they need a signal already raised or an output stream already broken.
 */
#include "tests/cli/cli_run.h"
#include "cli/cli_context.h"
#include "cli/interrupt.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vorlo::cli {
namespace {

using testing::Run;
using testing::TempDir;
using testing::Vorlo;

// The port ID 305419896 is 0x12345678 written in decimal. Later tests pass it to --port in both
// forms, so the default scenario has to keep this one adapter with this ID.
TEST(Cli, list_printsTheSearchLines)
{
    const auto r = Vorlo({"--sim", "--virtual-time", "list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "------ Suche Ports ------\n1 Ports gefunden:\n1. port-ID: 305419896\n" +
                         std::string(35, '-') + "\n");
}

TEST(Cli, identify_printsConnectLineAndVersionTexts)
{
    const auto r = Vorlo({"--sim", "--virtual-time", "identify"});
    EXPECT_EQ(r.status, 0) << r.err;
    // V5.3 is the number 53 that read --json reports as FirmwareVersion, shown with a point before
    // its last digit. The same scenario feeds both tests, so a change to its version has to be
    // made in both.
    EXPECT_EQ(r.out, "Mit Gerät verbunden. ID: 5001\nFirmware: V5.3\nBenötigte Manager-Version: V5.3x\n");
}

TEST(Cli, failuresAndUsageErrors_exitStatusAndMessage)
{
    TempDir dir;
    // The two scenarios fail in different places: none has no adapter, which is an error on
    // stderr, while silent has an adapter whose device does not answer, which identify reports as
    // its result on stdout.
    const auto none = dir.Write("none.json", R"({"adapters":[]})");
    const auto silent = dir.Write("silent.json",
                                  R"({"adapters":[{"chipType":5,"portId":1,"device":{"faults":[{"kind":"noReply"}]}}]})");
    // A part of length zero is found in any text, so a row can leave one of the streams unchecked.
    // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number holds; it must
    // be refused like -5, not wrap round to 0.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* errPart;
        const char* outPart;
    } cases[] = {
        {{"--sim=" + none, "--virtual-time", "identify"}, 1, "kein Adapter", ""},
        {{"--sim=" + silent, "--virtual-time", "identify"}, 1, "", "NICHT verbunden(1) !"},
        // A PortId that is not there is the caller's mistake; the message
        // says which ones are.
        {{"--sim=" + silent, "--virtual-time", "--port", "2", "identify"}, 2, "Port-ID 2; gefunden: 1", ""},
        {{"--sim=" + silent, "--virtual-time", "--port", "2", "--json", "read"}, 2, "Port-ID 2", "\"exitStatus\": 2"},
        {{"--sim=" + dir.Path("missing.json"), "list"}, 1, "missing.json", ""},
        {{"--sim", "frobnicate"}, 2, "frobnicate", ""},
        {{"--sim", "--port", "-5", "list"}, 2, "--port", ""},
        {{"--sim", "--port", "4294967296", "list"}, 2, "--port", ""},
        {{"--sim", "--trace"}, 2, "--trace", ""},
        {{"--lang", "fr", "list"}, 2, "--lang", ""},
        {{"--virtual-time", "list"}, 2, "--sim", ""},
        {{"--sim"}, 2, "kein Befehl", ""},
        {{"list", "extra"}, 2, "extra", ""},
        {{"send"}, 2, "Datei fehlt", ""},
        // Every adapter and one of them: which was meant is not guessed.
        {{"--sim", "--port", "all", "--port", "1", "read"}, 2, "--port all und --port ID schließen einander aus", ""},
        {{"--sim", "--port", "1", "read", "--port", "all"}, 2, "--port all und --port ID schließen einander aus", ""},
    };
    for (const auto& c : cases) {
        const auto r = Vorlo(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined << "\n" << r.err;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << joined << "\n" << r.err;
        EXPECT_NE(r.out.find(c.outPart), std::string::npos) << joined << "\n" << r.out;
    }
}

TEST(Cli, helpForEveryCommandAndAction_inBothLanguages)
{
    // Command names come from Commands(), so a command added to that table is tested here without
    // an edit. The action words of settings and eeprom are typed out in this test and are not
    // taken from a table.
    std::vector<std::vector<std::string>> commands;
    for (const auto& c : Commands()) commands.push_back({c.name});
    for (const char* action : {"show", "normalize"}) commands.push_back({"settings", action});
    for (const char* action : {"read", "write", "dump"}) commands.push_back({"eeprom", action});
    for (const auto& words : commands) {
        // Each word gets a space in front, so the joined text can follow the usage prefix
        // directly: "Usage: vorlo" and " eeprom read" give "Usage: vorlo eeprom read".
        std::string joined;
        for (const auto& w : words) joined += " " + w;
        for (const auto& [lang, usage] : {std::pair{"de", "Aufruf: vorlo"}, std::pair{"en", "Usage: vorlo"}}) {
            std::vector<std::string> args = {"--lang", lang};
            args.insert(args.end(), words.begin(), words.end());
            args.push_back("--help");
            const auto r = Vorlo(args);
            EXPECT_EQ(r.status, 0) << joined;
            EXPECT_TRUE(testing::Has(r.out, usage + joined)) << r.out;
            // lang is a plain char pointer, deduced by std::pair from the literal. Without the
            // std::string the == would compare addresses instead of letters.
            if (std::string(lang) == "en") {
                for (const char* german : {"Aufruf", "Optionen", "zeigen", "DATEI", "Befehl"})
                    EXPECT_FALSE(testing::Has(r.out, german)) << german << " in\n" << r.out;
            }
        }
    }
    const auto top = Vorlo({"--help"});
    EXPECT_EQ(top.status, 0);
    // The line break, two blanks and the blank after the name pin the match to the start of a list
    // entry. A command merely mentioned in another entry's text does not pass.
    for (const auto& c : Commands()) EXPECT_TRUE(testing::Has(top.out, std::string("\n  ") + c.name + " ")) << c.name;
    for (const char* option : {"--sim[=SZENARIO.json]", "--port ID|all", "--lang de|en", "--sim-state DATEI", "--json"})
        EXPECT_TRUE(testing::Has(top.out, option)) << option;
}

TEST(Cli, commandLineGrammar_optionPlacesValuesAndWords)
{
    TempDir dir;
    // 0x12345678 and 305419896 are the same port ID, so both rows reach the default adapter and
    // end with 0; 0x123456789 has nine hex digits, more than the eight that fill 32 bits. The
    // settings show row with -odd.ini ends with 1, not 2: the word was accepted as a file name,
    // and it is the file that fails.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* errPart;
    } cases[] = {
        // Global options may follow the command.
        {{"--sim", "identify", "--virtual-time", "--port", "305419896"}, 0, ""},
        {{"--sim", "--virtual-time", "identify", "--json"}, 0, ""},
        // --port takes one value each time it is given.
        {{"--sim", "--virtual-time", "--port", "1", "2", "identify"}, 2, "\"2\""},
        {{"--sim", "--virtual-time", "--bogus", "identify"}, 2, "unbekannte Option \"--bogus\""},
        {{"--sim", "--virtual-time", "read", "-x"}, 2, "unbekannte Option \"-x\""},
        {{"--sim", "--virtual-time", "watch", "--count"}, 2, "--count braucht einen Wert"},
        {{"--sim", "--virtual-time", "watch", "--count=0x2"}, 0, ""},
        {{"--sim", "--virtual-time", "watch", "--count", "x"}, 2, "erhalten \"x\""},
        // After "--" a word starting with '-' is a file name.
        {{"settings", "show", "--", "-odd.ini"}, 1, "-odd.ini"},
        // ... and nothing after it is an option, said as such.
        {{"--sim", "--virtual-time", "send", "--", "-odd.ini", "--yes"}, 2,
         "unerwartetes Argument \"--yes\" (nach -- ist jedes Wort ein Argument, keine Option)"},
        // A port ID as list shows it or in hex, as the adapter's EEPROM holds it.
        {{"--sim", "--virtual-time", "--port", "0x12345678", "identify"}, 0, ""},
        {{"--sim", "--virtual-time", "--port", "0x123456789", "identify"}, 2, "--port"},
        {{"settings", "frob"}, 2, "unbekannter Unterbefehl \"frob\""},
        {{"settings", "normalize", "in.ini"}, 2, "normalize erwartet eine Eingabe- und eine Ausgabedatei"},
        {{"--lang", "en", "send"}, 2, "Usage: vorlo send [OPTIONS] FILE.ini"},
        // One command per call: a second command or action word is refused, never run.
        {{"--sim", "--virtual-time", "read", "send", "x.ini", "--yes"}, 2, "unerwartetes Argument \"send\""},
        {{"--sim", "--virtual-time", "eeprom", "read", "5", "write", "7", "8", "--yes"}, 2, "\"write\""},
        // An empty value names nothing; a switch takes none.
        {{"image", "x.hex", "--out=", "--json"}, 2, "--out braucht einen Wert"},
        {{"--sim", "--virtual-time", "send", "x.ini", "--yes=false"}, 2, "--yes nimmt keinen Wert an"},
        {{"--sim", "--virtual-time", "send", ""}, 2, "Datei fehlt"},
        {{"--sim", "--virtual-time", "send", "-dash.ini", "--yes"}, 2, "\"-dash.ini\""},
        // Help wins over whatever else is wrong.
        {{"eeprom", "read", "999", "--help"}, 0, ""},
        // Given twice, an option means its last value.
        {{"--lang", "de", "--lang", "en", "send"}, 2, "FILE.ini"},
        {{"--sim", "--virtual-time", "calibrate", "--tester", "AB", "--tester", "ABC", "--yes"}, 0, ""},
    };
    for (const auto& c : cases) {
        const auto r = Vorlo(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined << "\n" << r.err;
        EXPECT_TRUE(testing::Has(r.err, c.errPart)) << joined << "\n" << r.err;
    }

    // A script that asked for JSON gets a document for a usage error too.
    const auto json = Vorlo({"--json", "--sim", "eeprom", "read", "999"});
    // The table above lets eeprom read 999 end with 0 because --help is there; without it the same
    // number is a usage error.
    EXPECT_EQ(json.status, 2);
    // parse throws on anything that is not one complete JSON document, so this also proves that no
    // log or usage text got into stdout.
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["exitStatus"], 2);
    EXPECT_TRUE(testing::Has(j["log"][0].get<std::string>(), "999")) << json.out;
}

TEST(Cli, mistypedCommandActionOrOption_suggestsTheClosestOne)
{
    // The rows go through the ways a word goes wrong: letters swapped (lsit), one left out (flsh),
    // capitals (READ) or just the beginning typed (cal). After eeprom or settings the suggestion
    // is one of their actions, so raed after eeprom gives read.
    const struct {
        std::vector<std::string> args;
        const char* suggestion; // null: nothing is close enough
    } cases[] = {
        {{"rad"}, "read"},
        {{"lsit"}, "list"},
        {{"flsh", "x.hex"}, "flash"},
        {{"READ"}, "read"},
        {{"cal"}, "calibrate"},
        {{"test"}, "test-output"},
        {{"eeprom", "raed", "5"}, "read"},
        {{"settings", "shwo", "x.ini"}, "show"},
        {{"xyz"}, nullptr},
        {{"s"}, nullptr},
        // Close to two commands alike ("se" starts send and settings): no guess.
        {{"se"}, nullptr},
        // Options: the command's own and the general ones, with or without a value.
        {{"--sim", "--prot", "1", "read"}, "--port"},
        {{"--sim", "read", "--prot=1"}, "--port"},
        {{"send", "x.ini", "--yse"}, "--yes"},
        {{"--sim", "--jsno", "read"}, "--json"},
        {{"history", "--lto", "L1"}, "--lot"},
        // read takes no --yes: nothing to guess; a short option is not
        // taken for another two letters away.
        {{"read", "--yse"}, nullptr},
        {{"read", "--frobnicate"}, nullptr},
        {{"read", "--lot", "x"}, nullptr},
    };
    for (const auto& c : cases) {
        const auto r = Vorlo(c.args);
        // front() on an empty vector is undefined, hence the check first. Just the first line is
        // examined, because usage text may stand below the message.
        const std::string firstLine = testing::Lines(r.err).empty() ? "" : testing::Lines(r.err).front();
        EXPECT_EQ(r.status, 2) << c.args.front();
        // ends_with takes in the question mark, so the suggested name has to be complete and the
        // last thing on the line: test must bring up test-output, not test.
        if (c.suggestion)
            EXPECT_TRUE(firstLine.ends_with(std::string("; meinten Sie: ") + c.suggestion + "?")) << firstLine;
        else
            EXPECT_FALSE(testing::Has(firstLine, "meinten Sie")) << firstLine;
    }
    const auto english = Vorlo({"--lang", "en", "rad"});
    EXPECT_TRUE(testing::Has(english.err, "unrecognised command \"rad\"; did you mean: read?\n")) << english.err;

    const auto version = Vorlo({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("vorlo ") && testing::Lines(version.out).size() == 1) << version.out;
}

TEST(Cli, readJson_settingsAndStatusObjects)
{
    const auto r = Vorlo({"--sim", "--virtual-time", "read", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["settings"]["bytes"].size(), 16u);
    EXPECT_EQ(j["settings"]["DynTime"], 500);
    EXPECT_EQ(j["status"]["HardwareId"], 5001);
    EXPECT_EQ(j["status"]["FirmwareVersion"], 53);
    EXPECT_EQ(j["status"]["references"].size(), 3u);
    EXPECT_EQ(j["status"]["Tref"], j["status"]["references"][1]) << "reaction speed 1 selects the medium reference";
    // Without --json identify prints the same connect line to stdout. With it the line has to move
    // to stderr, or stdout would no longer parse as one document.
    EXPECT_NE(r.err.find("Mit Gerät verbunden"), std::string::npos) << "log lines go to stderr with --json";
}

TEST(Cli, saveThenSend_roundTripsAndSendReportsIgnoredBytes)
{
    TempDir dir;
    const auto file = dir.Path("dev.ini");
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "save", file}).status, 0);
    const auto good = Vorlo({"--sim", "--virtual-time", "send", file, "--yes"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.out.find("Die Einstellungen wurden übertragen!"), std::string::npos);

    std::string text;
    {
        std::ifstream in(file);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The length runs from On= up to the line break, so key and old value go and the break stays.
    // Should the key be missing, pos is npos and replace throws, which ends the test before an
    // unchanged file is sent.
    const auto pos = text.find("On=");
    text.replace(pos, text.find('\n', pos) - pos, "On=150");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next command reads it.
    std::ofstream(file) << text;
    // The byte at address 6, counted from 0, is 194, and the fault makes the device ignore writes
    // to that address. So this one byte must still differ after the send.
    const auto stubborn = dir.Write(
        "stubborn.json",
        R"({"adapters":[{"chipType":5,"portId":1,"device":{"settings":[0,1,244,4,8,16,194,197,1,2,2,2,50,127,0,1],)"
        R"("faults":[{"kind":"ignoreWrite","on":"writeByte","address":6}]}}]})");
    // On is held in half percent: 194 in the device reads as 97%, 150 in the file as 75%. As the
    // whole output is compared, On must also be the one setting that differs.
    const auto diff = Vorlo({"--sim=" + stubborn, "--virtual-time", "diff", file});
    EXPECT_EQ(diff.status, 3) << "a difference has its own status";
    EXPECT_EQ(diff.out, "Mit Gerät verbunden. ID: 5001\nOn: Gerät 97% -> Datei 75%\n") << "in the units read shows";
    const auto bad = Vorlo({"--sim=" + stubborn, "--virtual-time", "send", file, "--yes"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("Fehler beim Übertragen der Einstellungen !"), std::string::npos);
    EXPECT_NE(bad.err.find("Adresse 6 (On): gesendet 150, im Gerät 194"), std::string::npos) << bad.err;
}

// What a settings file holds that is not read, and what a save could not
// write, is said once by every command that reads or writes the file.
TEST(Cli, settingsFileWarnings_keyTwiceAndLegendOutsideWindows1252_saidOnce)
{
    TempDir dir;
    const auto file = dir.Path("dev.ini");
    // Windows-1252 has neither the Ω nor the tick, but it has the 5, so the warning must list two
    // characters. The save still ends with 0.
    const auto saved = Vorlo({"--sim", "--virtual-time", "save", file, "--legend", "Ω 5 ✓"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.err, "vorlo save: Warnung: \"" + file +
                             "\" ist in Windows-1252 geschrieben, wie das Windows-Programm sie liest; in der Legende "
                             "steht \"?\" für Ω ✓\n");
    // A second On, in lower case, so keys have to match without regard to case. The first one
    // counts, so the file still holds the device's own value and diff ends with 0; if 150 counted,
    // diff would find a difference and end with 3.
    std::ofstream(file, std::ios::app) << "on=150\r\n";
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"--sim", "--virtual-time", "send", file, "--yes"}, "steht schon in Zeile 4; es gilt die erste, wie unter Windows"},
        {{"--sim", "--virtual-time", "diff", file}, "steht schon in Zeile 4; es gilt die erste"},
        {{"--lang", "en", "settings", "show", file}, "already stands in line 4; the first one counts, as on Windows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        const auto r = Vorlo(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        const auto at = r.err.find(c.said);
        EXPECT_NE(at, std::string::npos) << r.err;
        // Equal positions from the front and from the back mean that the text occurs once. The
        // check before it is needed, since two misses would be equal too.
        EXPECT_EQ(at, r.err.rfind(c.said)) << r.err;
        EXPECT_TRUE(testing::Has(r.err, "dev.ini\", ")) << r.err;
    }
}

TEST(Cli, trace_recordsTheConnectSequence)
{
    TempDir dir;
    const auto trace = dir.Path("t.txt");
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "--trace", trace, "identify"}).status, 0);
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 12u);
    // A trace line gives the time in milliseconds, the port ID and the event. Virtual time moves
    // by exactly the pause asked for, so pause 500 at 0.000 puts the next line at 500.000, and
    // whole lines can be compared without a tolerance.
    EXPECT_EQ(lines[0], "0.000 305419896 open");
    EXPECT_EQ(lines[3], "0.000 305419896 pause 500");
    EXPECT_EQ(lines[4], "500.000 305419896 cbus F8");
    EXPECT_EQ(lines[10], "800.000 305419896 tx F0 FF EF");
}

// The control lines are the whole of a disconnect: when they did not move the
// device is not in operating mode, and the command must not say it is.
TEST(Cli, controlLinesThatDidNotMove_exitOneAndNameTheFailingCall)
{
    TempDir dir;
    const auto failing = dir.Write(
        "failing.json", R"({"adapters":[{"chipType":5,"portId":1,"bitModeFails":true,"device":{}}]})");
    // A driver that has its own words for the failure (libftdi1's) is quoted
    // instead of the vendor driver call it stands in for.
    const auto explained = dir.Write("explained.json", R"({"adapters":[{"chipType":5,"portId":1,"bitModeFails":true,
        "driverErrorText":"unable to configure bitbang mode. Perhaps not a BM/R-type chip?","device":{}}]})");
    // Pulled during the 500 ms off time: the power-on step never happens.
    const auto pulled =
        dir.Write("pulled.json", R"({"adapters":[{"chipType":5,"portId":1,"unplugAtMs":200,"device":{}}]})");
    const struct {
        std::vector<std::string> args;
        const char* errPart;
    } cases[] = {
        {{"--sim=" + failing, "--virtual-time", "disconnect"},
         "vorlo disconnect: Gerät nicht im Betriebsmodus gestartet: FT_GetBitMode meldete Status 18"},
        {{"--sim=" + pulled, "--virtual-time", "disconnect"},
         "vorlo disconnect: Gerät nicht im Betriebsmodus gestartet: FT_GetBitMode meldete Status 4"},
        {{"--sim=" + failing, "--virtual-time", "--lang", "en", "disconnect"},
         "vorlo disconnect: the device wasn't started in operating mode: FT_GetBitMode returned status 18"},
        {{"--sim=" + failing, "--virtual-time", "identify"}, "vorlo identify: Gerät nicht im Befehlsmodus gestartet"},
        {{"--sim=" + pulled, "--virtual-time", "read"}, "vorlo read: Gerät nicht im Befehlsmodus gestartet"},
        {{"--sim=" + explained, "--virtual-time", "disconnect"},
         "vorlo disconnect: Gerät nicht im Betriebsmodus gestartet: die Steuerleitungen ließen sich nicht schalten "
         "(unable to configure bitbang mode. Perhaps not a BM/R-type chip?)"},
        {{"--sim=" + explained, "--virtual-time", "identify"},
         "vorlo identify: Gerät nicht im Befehlsmodus gestartet: die Steuerleitungen ließen sich nicht schalten "
         "(unable to configure bitbang mode. Perhaps not a BM/R-type chip?)"},
        {{"--sim=" + explained, "--virtual-time", "--lang", "en", "disconnect"},
         "vorlo disconnect: the device wasn't started in operating mode: the control lines could not be switched "
         "(unable to configure bitbang mode. Perhaps not a BM/R-type chip?)"},
    };
    for (const auto& c : cases) {
        const auto r = Vorlo(c.args);
        EXPECT_EQ(r.status, 1) << c.args.back() << "\n" << r.out;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
        // The success line has a blank before its exclamation mark in German and none in English,
        // so both spellings are searched for. The run at the end of the test shows that the German
        // one is what a good disconnect prints.
        EXPECT_EQ(r.out.find("Betriebsmodus !"), std::string::npos) << "no success line: " << r.out;
        EXPECT_EQ(r.out.find("operating mode!"), std::string::npos) << "no success line: " << r.out;
    }
    const auto good = Vorlo({"--sim", "--virtual-time", "disconnect"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, "Verbindung getrennt, Gerät im Betriebsmodus !\n");
}

// What an interruption says depends on what the command does: one that
// changes devices tells that nothing was sent, one that changes none (the
// history read by head) has nothing to say about devices.
TEST(Cli, anInterruptionBeforeAnyDevice_namesNothingSentOnlyForACommandThatChangesDevices)
{
    for (const bool changes : {false, true}) {
        GlobalOptions options;
        options.commandName = "x";
        options.changesDevices = changes;
        std::ostringstream out, err;
        // The guard has to be in place before the signal. With the default action for SIGINT the
        // raise would end the whole test program.
        InterruptGuard guard(changes);
        std::raise(SIGINT);
        // raise returns after the handler has run, so the context is built when the interruption
        // has already happened. It must still learn of it.
        CliContext ctx(options, out, err);
        EXPECT_EQ(ctx.Finish(kExitOk), kExitInterrupted);
        EXPECT_EQ(err.str(), changes ? "vorlo x: unterbrochen (SIGINT): nichts gesendet\n"
                                     : "vorlo x: unterbrochen (SIGINT)\n");
    }
}

// A record --history-required asks for and the history lost: the reason is
// said once, after the history's own line, as the last line.
TEST(Cli, aRequiredRecordThatIsLost_isSaidOnceAndLast)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path("folder.sqlite")); // no file can be made there
    const std::string reason =
        "der Eintrag im Verlauf wurde weder gespeichert noch zurückgehalten (--history-required)";
    for (const char* command : {"identify", "read"})
        for (const bool json : {false, true}) {
            std::vector<std::string> args = {"--sim", "--virtual-time", "--history", dir.Path("folder.sqlite"),
                                             "--history-required", command};
            if (json) args.insert(args.begin(), "--json");
            const auto r = Vorlo(args);
            SCOPED_TRACE(std::string(command) + (json ? " --json" : ""));
            // Both commands succeed on the default device in other tests, so a status of 1 here
            // comes from the lost record alone.
            EXPECT_EQ(r.status, 1) << r.err;
            std::size_t said = 0;
            for (std::size_t at = r.err.find(reason); at != std::string::npos; at = r.err.find(reason, at + 1)) ++said;
            EXPECT_EQ(said, 1u) << r.err;
            EXPECT_EQ(testing::Lines(r.err).back(), std::string("vorlo ") + command + ": " + reason) << r.err;
            if (json) {
                EXPECT_EQ(nlohmann::json::parse(r.out)["error"]["code"], "history-lost");
            }
        }
}

TEST(Cli, outputThatCannotBeWritten_isNoSuccess)
{
    // Main is called directly, since Vorlo() makes its own streams and gives no way to pass in a
    // broken one. args has to stay unchanged after the loop, as argv points into its strings.
    std::vector<std::string> args{"vorlo", "--sim", "--virtual-time", "list"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    // With badbit set an insertion writes nothing and does not throw, so the failure shows only in
    // the stream's state. The same list ends with 0 in the first test; here it must be 1, and err
    // is intact and carries the message.
    out.setstate(std::ios::badbit);
    EXPECT_EQ(Main(static_cast<int>(argv.size()), argv.data(), out, err), 1);
    EXPECT_NE(err.str().find("vorlo list: Ausgabe konnte nicht geschrieben werden"), std::string::npos)
        << err.str();
}

TEST(Cli, busyAdapter_isCalledBusyNotMissing)
{
    TempDir dir;
    const auto busy = dir.Write(
        "busy.json", R"({"adapters":[{"chipType":5,"portId":1,"heldOpenElsewhere":true,"device":{}}]})");
    const struct {
        std::vector<std::string> args;
        const char* errPart;
    } cases[] = {
        {{"--sim=" + busy, "--virtual-time", "identify"},
         "vorlo identify: 0 Ports gefunden: nutzbare Adapter: 0 von 1 FTDI-Gerät(en); nicht zu öffnen: 1 (von einem "
         "anderen Programm belegt?)"},
        {{"--sim=" + busy, "--virtual-time", "--lang", "en", "identify"},
         "vorlo identify: 0 port(s) found: usable adapters: 0 of 1 FTDI device(s); failed to open: 1 (held open by a "
         "different program?)"},
        {{"--sim=" + busy, "list"}, "vorlo list: nutzbare Adapter: 0 von 1"},
        {{"--sim=" + busy, "--virtual-time", "--port", "1", "disconnect"},
         "vorlo disconnect: --port: kein Adapter mit der Port-ID 1; gefunden: - (nutzbare Adapter: 0 von 1 FTDI-Gerät(en); "
         "nicht zu öffnen: 1"},
    };
    for (const auto& c : cases) {
        const auto r = Vorlo(c.args);
        // With --port 1 the status is 1 too, whereas an ID that is not there gives 2 in the
        // failures test. The one adapter present could not be opened, so its ID is not among those
        // found and the caller's 1 cannot be called a mistake.
        EXPECT_EQ(r.status, 1) << c.args.back();
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("kein Adapter angeschlossen"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace vorlo::cli

namespace vorlo::cli {
namespace {

TEST(Cli, simState_carriesASendOverToTheNextRead_andRefusesABadFile)
{
    TempDir dir;
    const auto state = dir.Path("st.json");
    const auto ini = dir.Path("dev.ini");
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "save", ini}).status, 0);
    std::string text;
    {
        std::ifstream in(ini);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto pos = text.find("On=");
    text.replace(pos, text.find('\n', pos) - pos, "On=150");
    std::ofstream(ini) << text;

    // st.json does not exist yet, so a missing state file has to be accepted as a fresh start, and
    // the send creates it.
    const auto sent = Vorlo({"--sim", "--virtual-time", "--sim-state", state, "send", ini, "--yes"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    const auto read = Vorlo({"--sim", "--virtual-time", "--sim-state", state, "read", "--json"});
    ASSERT_EQ(read.status, 0) << read.err;
    // Index 6 of bytes is the address that the failed send in the round trip test names as On.
    // This is a separate call with a device of its own, so the 150 has to come from the state
    // file.
    EXPECT_EQ(nlohmann::json::parse(read.out)["settings"]["bytes"][6], 150);
    // The counter-check: it rules out that 150 is simply the default device's value.
    const auto fresh = Vorlo({"--sim", "--virtual-time", "read", "--json"});
    EXPECT_NE(nlohmann::json::parse(fresh.out)["settings"]["bytes"][6], 150) << "without the state nothing carries";

    // A state file that is not one: the error names it, and it stays as it was.
    for (const std::string text : {"{\"format\": \"something else\"}", "{\"format\": 1}", "[1, 2]", "{\"form",
                                   "{\"format\": \"vorlo-sim-state\", \"devices\": [{\"portId\": \"x\"}]}"}) {
        // The texts fail in different ways: a wrong format name, a number in its place, an array,
        // text cut off in the middle, and a right format name with a portId that is no number.
        const auto broken = dir.Write("broken.json", text);
        const auto refused = Vorlo({"--sim", "--virtual-time", "--sim-state", broken, "read"});
        EXPECT_EQ(refused.status, 1) << text;
        EXPECT_NE(refused.err.find(broken), std::string::npos) << refused.err;
        std::ifstream in(broken);
        // A command that saves its state must not do so after a refused load, or a file named by
        // mistake would be overwritten.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    }

    EXPECT_EQ(Vorlo({"--sim-state", state, "list"}).status, 2) << "only with --sim";
}

} // namespace
} // namespace vorlo::cli
