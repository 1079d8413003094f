#include "tests/cli/cli_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vorlo::cli {
namespace {

using testing::Has;
using testing::Lines;
using testing::Run;
using testing::Vorlo;

class ServiceCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("vorlo-service-cli-" + testing::ProcessTag() + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A scenario with one adapter (PortId 1) and the given device keys.
    std::string Scenario(const std::string& deviceKeys)
    {
        const auto p = dir_ / ("s" + std::to_string(n_++) + ".json");
        std::ofstream(p) << R"({"adapters":[{"chipType":5,"portId":1,"device":{)" << deviceKeys << "}}]}";
        return "--sim=" + p.string();
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
    int n_ = 0;
};

constexpr const char* kStatic = R"("settings":[0,1,244,4,8,16,194,197,1,2,2,2,50,127,0,1])";

TEST_F(ServiceCli, calibrate_outcomesAndStatuses)
{
    const struct {
        std::string keys;
        int status;
        const char* lastOut;
    } cases[] = {
        {kStatic, 0, "Prüferkennung geschrieben..."},
        // A mark given for a device calibrated before is said not to be written.
        {std::string(kStatic) + R"(,"firstCalibration":{"day":3,"month":4,"year":2024})", 0,
         "Gerät war schon kalibriert: die Prüferkennung AB wird nicht geschrieben (nur beim ersten Abgleich)"},
        {std::string(kStatic) + R"(,"faults":[{"kind":"noReply","on":"teachReference","nth":3}])", 1,
         "Referenz für Reaktion [schnell]..."},
        {std::string(kStatic) + R"(,"faults":[{"kind":"ignoreWrite","on":"writeByte","address":15,"nth":4}])", 1,
         "Fehler beim Wiederherstellen der Reaktionsgeschwindigkeit!"},
    };
    for (const auto& c : cases) {
        const auto r = Vorlo({Scenario(c.keys), "--virtual-time", "calibrate", "--tester", "AB", "--yes"});
        EXPECT_EQ(r.status, c.status) << c.keys << "\n" << r.err;
        const auto lines = Lines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.lastOut) << c.keys;
    }
}

TEST_F(ServiceCli, infoAndVersion)
{
    const auto info = Vorlo({"--sim", "--virtual-time", "info"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(Lines(info.out), (std::vector<std::string>{"Mit Gerät verbunden. ID: 5001", "Erstmalig kalibriert am 14.03.24",
                                                         "Prüfer: ABK", "Kalibrierungen: 1", "Update: 0"}));
    const auto unreadable =
        Vorlo({Scenario(R"("firstCalibration":{"day":1,"month":2,"year":2024},)"
                        R"("faults":[{"kind":"differentCopies","on":"readByte","address":"0xF2"}])"),
               "--virtual-time", "info"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_TRUE(Has(unreadable.out, "keine Abgleichdaten...")) << unreadable.out;

    const auto version = Vorlo({"--sim", "--virtual-time", "version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(Has(version.out, "Gerät V5.3\nID:5001\nManager-Software V5.32 ist kompatibel\n")) << version.out;
    const auto old = Vorlo({Scenario(R"("requiredManagerVersion":52)"), "--virtual-time", "version"});
    EXPECT_EQ(old.status, 4) << "an incompatible device has a status of its own";
    EXPECT_TRUE(Has(old.err, "vorlo version: Falsche Manager-Software Version")) << old.err;
    EXPECT_TRUE(Has(old.out, "Falsche Manager-Software Version, benötige V5.2x !!!"));
    const auto garbled = Vorlo({Scenario(R"("faults":[{"kind":"wrongSum","on":"readVersion"}])"), "--virtual-time", "version"});
    EXPECT_EQ(garbled.status, 1);
    EXPECT_TRUE(Has(garbled.out, "FEHLER IN DER DATENÜBERTRAGUNG !!!"));
    const auto silent = Vorlo({Scenario(R"("faults":[{"kind":"noReply","on":"readVersion"}])"), "--virtual-time", "version"});
    EXPECT_EQ(silent.status, 1);
    EXPECT_TRUE(Has(silent.out, "Keine oder falsche Antwort vom Gerät !!!"));
}

TEST_F(ServiceCli, watch_linesJsonAndFailure)
{
    const auto plain = Vorlo({"--sim", "--virtual-time", "watch", "--count", "3"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    const auto lines = Lines(plain.out);
    ASSERT_EQ(lines.size(), 5u) << plain.out;
    EXPECT_EQ(lines.back(), "watch beendet: 3 Auslesungen, 0 fehlgeschlagene Leseversuche");
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(lines[i].rfind("T:", 0), 0u) << lines[i];
        EXPECT_TRUE(Has(lines[i], "Ausgang:")) << lines[i];
    }

    const auto json = Vorlo({"--sim", "--virtual-time", "watch", "--count=2", "--json"});
    EXPECT_EQ(json.status, 0);
    const auto objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 2u) << json.out;
    EXPECT_EQ(nlohmann::json::parse(objects[1])["tick"], 2);
    EXPECT_TRUE(nlohmann::json::parse(objects[0]).contains("output"));

    // The connect's read-all is the first; the second tick's three attempts fail.
    const auto failing =
        Vorlo({Scenario(R"("faults":[{"kind":"noReply","on":"readAll","nth":[3,4,5]}])"), "--virtual-time", "watch"});
    EXPECT_EQ(failing.status, 1);
    const auto failLines = Lines(failing.out);
    ASSERT_GE(failLines.size(), 3u);
    ASSERT_GE(failLines.size(), 4u);
    EXPECT_EQ(failLines.back(), "watch beendet: 2 Auslesungen, 3 fehlgeschlagene Leseversuche");
    EXPECT_EQ(failLines[failLines.size() - 2], "Keine oder falsche Antwort vom Gerät !!!");
    EXPECT_EQ(failLines[failLines.size() - 3], std::string(71, '-'));
    // The log keeps the device's text; the reason says what to check.
    EXPECT_EQ(Lines(failing.err).back(), "vorlo watch: das Gerät antwortete beim Auslesen nicht vollständig (0 von 42 "
                                         "Bytes): ist es noch verbunden und eingeschaltet?")
        << failing.err;

    for (const char* bad : {"0", "-1", "x"}) EXPECT_EQ(Vorlo({"--sim", "watch", "--count", bad}).status, 2) << bad;
}

TEST_F(ServiceCli, testOutput_switchOrTimeout)
{
    // The static function: output on while pressed.
    const auto pressed = Vorlo({Scenario(std::string(kStatic) + R"(,"presses":[{"atMs":5000,"durationMs":1000}])"),
                                "--virtual-time", "test-output"});
    EXPECT_EQ(pressed.status, 0) << pressed.err;
    EXPECT_EQ(Lines(pressed.out),
              (std::vector<std::string>{"Mit Gerät verbunden. ID: 5001", "Ausgangstest ist gestartet",
                                        "Jetzt den Taster betätigen: der Ausgang muss innerhalb von etwa 15 "
                                        "Sekunden umschalten.",
                                        "Ausgang ist AUS, warte auf EIN...", "Ausgang hat umgeschaltet !",
                                        "---------OK---------", "Ausgangstest ist beendet"}));
    const auto idle = Vorlo({Scenario(kStatic), "--virtual-time", "test-output"});
    EXPECT_EQ(idle.status, 1);
    const auto idleLines = Lines(idle.out);
    ASSERT_GE(idleLines.size(), 2u);
    EXPECT_EQ(idleLines[idleLines.size() - 2], "Timeout...");
    EXPECT_EQ(idleLines.back(), "Ausgangstest ist beendet");
}

TEST_F(ServiceCli, eeprom_readWriteDumpAndBadArguments)
{
    const auto read = Vorlo({Scenario(R"("eeprom":{"0xF0":24,"0xF1":3},"faults":[{"kind":"differentCopies","on":"readByte","address":"0xF1"}])"),
                             "--virtual-time", "eeprom", "read", "0xF0", "242"});
    EXPECT_EQ(read.status, 1) << "one address did not answer";
    EXPECT_TRUE(Has(read.out, "Adr:240 -> 0x18 (24)\nAdr:242 -> 0xFF (255)\n")) << read.out;
    EXPECT_TRUE(Has(read.err, "241")) << read.err;

    const auto one = Vorlo({"--sim", "--virtual-time", "eeprom", "read", "0xE6"});
    EXPECT_EQ(one.status, 0);
    EXPECT_TRUE(Has(one.out, "Adr:230 -> 0x41 (65)"));

    const auto write = Vorlo({"--sim", "--virtual-time", "eeprom", "write", "253", "255", "--yes"});
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_TRUE(Has(write.out, "Adr:253 -> 0xFF (255)"));
    const auto ignored = Vorlo({Scenario(R"("faults":[{"kind":"ignoreWrite","on":"writeByte","address":32}])"),
                                "--virtual-time", "eeprom", "write", "0x20", "17", "--yes"});
    EXPECT_EQ(ignored.status, 1);
    EXPECT_TRUE(Has(ignored.err, "32")) << ignored.err;

    const struct {
        std::vector<std::string> args;
        const char* errPart;
    } bad[] = {
        {{"read", "256"}, "256"},
        {{"read", "10", "5"}, "10"},
        {{"read", "-1"}, "-1"},
        {{"write", "254", "1", "--yes"}, "254"},
        {{"write", "0xFF", "1", "--yes"}, "0xFF"},
        {{"write", "1", "256", "--yes"}, "256"},
        {{"write", "1"}, "WERT"},
        {{"frob"}, "frob"},
        {{}, "Unterbefehl"},
    };
    for (const auto& b : bad) {
        std::vector<std::string> args = {"--sim", "--virtual-time", "eeprom"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        const auto r = Vorlo(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(Has(r.err, b.errPart)) << r.err;
        EXPECT_TRUE(r.out.empty()) << "nothing was sent: " << r.out;
    }

    const auto file = Path("dump.txt");
    const auto dump = Vorlo({Scenario(R"("faults":[{"kind":"noReply","on":"readByte","address":5}])"),
                             "--virtual-time", "eeprom", "dump", file});
    EXPECT_EQ(dump.status, 1);
    std::ifstream in(file);
    std::vector<std::string> text;
    for (std::string l; std::getline(in, l);) text.push_back(l);
    ASSERT_EQ(text.size(), 257u);
    EXPECT_TRUE(Has(text[0], "PortId 1")) << text[0];
    EXPECT_TRUE(Has(text[0], "HardwareId 5001")) << text[0];
    EXPECT_EQ(text[1], "Adr:0 -> 0xFF (255)");
    EXPECT_TRUE(Has(text[6], "Adr:5 -> ??")) << text[6];
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
    EXPECT_EQ(Vorlo({"--sim", "--virtual-time", "eeprom", "dump", Path("missing-dir/x.txt")}).status, 1);
}

// The addresses the trace shows EEPROM write frames for (value, address,
// sum; a read names register 0xFE, a command 0xFF).
std::vector<int> WrittenAddresses(const std::string& tracePath)
{
    std::vector<int> addresses;
    std::ifstream in(tracePath);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(" tx ");
        if (at == std::string::npos || line.size() != at + 4 + 8) continue;
        const int second = std::stoi(line.substr(at + 7, 2), nullptr, 16);
        if (second != 0xFE && second != 0xFF) addresses.push_back(second);
    }
    return addresses;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ServiceCli, eepromRestore_writesBackOnlyWhatDiffersAndOnlyToItsOwnKind)
{
    const auto state = Path("state.json");
    const auto backup = Path("backup.txt");
    const std::vector<std::string> sim = {"--sim", "--sim-state", state, "--virtual-time"};
    auto run = [&](std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), sim.begin(), sim.end());
        return Vorlo(args, input);
    };
    const auto dump = run({"eeprom", "dump", backup});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_TRUE(Has(dump.out, "256 EEPROM-Zellen des Geräts (Hardware-ID 5001, Port-ID 305419896) in \"" + backup +
                                  "\" gesichert; zurückschreiben mit: vorlo eeprom restore " + backup + "\n"))
        << dump.out;
    // The command to type takes the name as the shell needs it.
    const auto spaced = run({"--lang", "en", "eeprom", "dump", Path("it's a backup.txt")});
#ifdef _WIN32
    const std::string typed = "\"" + Path("it's a backup.txt") + "\"";
#else
    const std::string typed = "'" + Path("it'\\''s a backup.txt") + "'";
#endif
    EXPECT_TRUE(Has(spaced.out, "; write them back with: vorlo eeprom restore " + typed + "\n")) << spaced.out;
    ASSERT_EQ(run({"eeprom", "write", "0x20", "17", "--yes"}).status, 0);
    ASSERT_EQ(run({"eeprom", "write", "0x21", "18", "--yes"}).status, 0);
    ASSERT_EQ(run({"eeprom", "write", "200", "7", "--yes"}).status, 0);

    // Without --yes the question comes first; no answer changes nothing.
    const auto asked = run({"eeprom", "restore", backup}, "n\n");
    EXPECT_EQ(asked.status, 1);
    EXPECT_TRUE(Has(asked.out, "[j/N]")) << asked.out;

    const auto trace = Path("restore-trace.txt");
    const auto restore = run({"--trace", trace, "eeprom", "restore", backup, "--yes"});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(WrittenAddresses(trace), (std::vector<int>{0x20, 0x21, 200}));
    EXPECT_TRUE(Has(restore.out, "Adr:32: 0x11 -> 0xFF\nAdr:33: 0x12 -> 0xFF\nAdr:200: 0x07 -> 0xFF\n")) << restore.out;
    EXPECT_TRUE(Has(restore.out, "3 Zellen zurückgeschrieben und bestätigt")) << restore.out;
    const auto again = Path("again.txt");
    ASSERT_EQ(run({"eeprom", "dump", again}).status, 0);
    EXPECT_EQ(ReadText(again), ReadText(backup));

    // A dump of another kind of device is never written into this one.
    std::string foreign = ReadText(backup);
    foreign.replace(foreign.find("HardwareId 5001"), 15, "HardwareId 4242");
    std::ofstream(Path("foreign.txt"), std::ios::binary) << foreign;
    ASSERT_EQ(run({"eeprom", "write", "0x20", "17", "--yes"}).status, 0);
    const auto foreignTrace = Path("foreign-trace.txt");
    const auto refused = run({"--trace", foreignTrace, "eeprom", "restore", Path("foreign.txt"), "--yes"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Has(refused.err, "Hardware-ID 4242, dieses hat 5001")) << refused.err;
    EXPECT_TRUE(WrittenAddresses(foreignTrace).empty());
}

// The counters in cells 254 and 255 belong to the device: a dump that holds
// others is said to be skipped there, never called equal; cells the dump
// could not read make the restore incomplete, with its own code.
TEST_F(ServiceCli, eepromRestore_namesSkippedCountersAndEndsAnIncompleteBackupWithItsCode)
{
    const auto state = Path("state.json");
    const auto backup = Path("backup.txt");
    const std::vector<std::string> sim = {"--sim", "--sim-state", state, "--virtual-time"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), sim.begin(), sim.end());
        return Vorlo(args);
    };
    ASSERT_EQ(run({"eeprom", "dump", backup}).status, 0);
    std::string text = ReadText(backup);
    auto replace = [&](int address, const std::string& value) {
        const std::string line = "Adr:" + std::to_string(address) + " -> ";
        const auto at = text.find("\n" + line) + 1;
        text.replace(at, text.find('\n', at) - at, line + value);
    };
    replace(254, "0x2A (42)");
    std::ofstream(backup, std::ios::binary) << text;
    const auto counters = run({"eeprom", "restore", backup, "--yes"});
    EXPECT_EQ(counters.status, 0) << counters.err;
    EXPECT_TRUE(Has(counters.err, "Adresse 254 nicht zurückgeschrieben: die Zähler des Geräts")) << counters.err;
    EXPECT_TRUE(Has(counters.out, "Jede beschreibbare Zelle gleicht schon der Sicherung")) << counters.out;

    replace(30, "?? (keine gültige Antwort)");
    std::ofstream(backup, std::ios::binary) << text;
    ASSERT_EQ(run({"eeprom", "write", "40", "7", "--yes"}).status, 0);
    const auto holes = run({"--json", "eeprom", "restore", backup, "--yes"});
    EXPECT_EQ(holes.status, 1) << holes.err;
    const auto doc = nlohmann::json::parse(holes.out);
    EXPECT_EQ(doc["error"]["code"], "incomplete-backup");
    EXPECT_EQ(doc["restored"], 1);
    EXPECT_EQ(doc["blank"], nlohmann::json::array({30}));
    EXPECT_EQ(doc["countersSkipped"], nlohmann::json::array({254}));
    EXPECT_EQ(Lines(holes.err).back(), "vorlo eeprom restore: Sicherung unvollständig: Adresse 30 ist dort ohne Wert (??) "
                                       "und wurde nicht zurückgeschrieben");
}

TEST_F(ServiceCli, eepromRestore_namesUnconfirmedCellsAsRanges)
{
    std::string faults;
    for (int a : {20, 21, 22, 40})
        faults += std::string(faults.empty() ? "" : ",") + R"({"kind":"ignoreWrite","on":"writeByte","address":)" +
                  std::to_string(a) + "}";
    const auto scenario = Scenario(R"("faults":[)" + faults + "]");
    const auto backup = Path("backup.txt");
    ASSERT_EQ(Vorlo({scenario, "--virtual-time", "eeprom", "dump", backup}).status, 0);
    std::string text = ReadText(backup);
    for (int a : {20, 21, 22, 23, 40}) {
        const std::string line = "Adr:" + std::to_string(a) + " -> ";
        const auto at = text.find("\n" + line) + 1;
        text.replace(at, text.find('\n', at) - at, line + "0x2A (42)");
    }
    std::ofstream(backup, std::ios::binary) << text;
    const auto r = Vorlo({scenario, "--virtual-time", "eeprom", "restore", backup, "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "4 von 5 Zellen nicht bestätigt")) << r.err;
    EXPECT_TRUE(Has(r.err, "Adresse 20-22, 40\n")) << r.err;
    EXPECT_TRUE(Has(r.out, "Adr:23: 0xFF -> 0x2A")) << r.out;
}

TEST_F(ServiceCli, eepromRestore_refusesWhatIsNoDumpBeforeTouchingTheDevice)
{
    std::string good = "# Vorlo EEPROM 2026-01-02  PortId 1  HardwareId 5001\n";
    for (int a = 0; a < 256; ++a) good += "Adr:" + std::to_string(a) + " -> 0xFF (255)\n";
    auto without = [&](int address) {
        std::string t = good;
        const std::string line = "Adr:" + std::to_string(address) + " -> 0xFF (255)\n";
        return t.erase(t.find(line), line.size());
    };
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        return t.replace(t.find(from), from.size(), to);
    };
    const struct {
        const char* name;
        std::string text;
        const char* errPart;
    } cases[] = {
        {"empty", "", "leer"},
        {"garbage", "\x01\x02\xff binary", "Zeile 1"},
        {"settings", "[settings]\nReaction=1\n", "Zeile 1"},
        {"missing", without(7), "Adressen fehlen: 7"},
        {"twice", replaced("Adr:9 -> 0xFF (255)", "Adr:8 -> 0xFF (255)"), "Zeile 11: Adresse 8"},
        {"mismatch", replaced("Adr:9 -> 0xFF (255)", "Adr:9 -> 0xFF (254)"), "Zeile 11"},
        {"beyond", good + "Adr:256 -> 0xFF (255)\n", "Zeile 258"},
    };
    for (const auto& c : cases) {
        const auto file = Path(std::string(c.name) + ".txt");
        std::ofstream(file, std::ios::binary) << c.text;
        const auto r = Vorlo({"--sim", "--virtual-time", "eeprom", "restore", file, "--yes"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_TRUE(Has(r.err, file) && Has(r.err, c.errPart)) << c.name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.name << ": nothing was sent: " << r.out;
    }
    const auto directory = Vorlo({"--sim", "--virtual-time", "eeprom", "restore", Path(""), "--yes"});
    EXPECT_EQ(directory.status, 1);
}

TEST_F(ServiceCli, usageErrorsAndHelp)
{
    for (const char* cmd : {"calibrate", "info", "version", "watch", "test-output", "eeprom"}) {
        const auto r = Vorlo({cmd, "--help"});
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_TRUE(Has(r.out, cmd)) << cmd;
    }
    EXPECT_EQ(Vorlo({"--sim", "calibrate", "--tester", "ABCD", "--yes"}).status, 2);
    EXPECT_EQ(Vorlo({"--sim", "calibrate", "--tester"}).status, 2);
    EXPECT_EQ(Vorlo({"--sim", "info", "x"}).status, 2);
}

TEST_F(ServiceCli, englishMessages)
{
    const auto r = Vorlo({"--lang", "en", "--sim", "--virtual-time", "eeprom", "read", "300"});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(Has(r.err, "erwartet")) << r.err;
    const auto info = Vorlo({"--lang", "en", "--sim", "--virtual-time", "info"});
    EXPECT_FALSE(Has(info.out, "Erstmalig")) << info.out;
}

} // namespace
} // namespace vorlo::cli
