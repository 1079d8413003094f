// What the command line refuses before a device is touched, and how it ends
// when Ctrl-C or SIGTERM arrive in the middle of an exchange.

#include "tests/cli/cli_run.h"
#include "tests/update/hex_text.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace vorlo::cli {
namespace {

using testing::Has;
using testing::Lines;
using testing::TempDir;
using testing::Vorlo;
using vorlo::test::Data;
using vorlo::test::kEnd;

// The settings file save writes for the built-in device, with one line replaced.
std::string SettingsWith(const std::string& key, const std::string& line)
{
    std::string text = "[settings]\nVersion=532\nOutput=0\nOn=194\nOff=197\nDynTime=500\nLED1Logic=4\nLED2Logic=8\n"
                       "LED3Logic=16\nVibration=1\nLED1Bright=2\nLED2Bright=2\nLED3Bright=2\nFlashTime=50\nLG1=127\n"
                       "LG2=0\nReaction=1\nLegend=x\n";
    // An empty key gives the unchanged, valid file. The tests use it as the good case and as a
    // text that is no hex file.
    if (key.empty()) return text;
    // The newline in front and the equals sign behind keep a key from matching inside a longer
    // one. Adding 1 steps over that newline. The key has to exist: for a missing one npos + 1
    // wraps to 0, and the section header would be replaced instead.
    const auto at = text.find("\n" + key + "=") + 1;
    // The replacement ends before the newline, so the line count stays the same. Putting X=1 in
    // place of LG2 thus removes the key without shifting the lines after it.
    return text.replace(at, text.find('\n', at) - at, line);
}

// A trace line containing " tx " is a frame sent to the device. Lines for opening or closing the
// link do not count, and an empty trace gives false.
bool WroteToDevice(const std::string& trace)
{
    for (const auto& l : Lines(trace))
        if (Has(l, " tx ")) return true;
    return false;
}

TEST(CliSafety, badFiles_refusedWithFileLineKeyAndRange_nothingReachesTheDevice)
{
    TempDir dir;
    const std::string utf16 = std::string("\xFF\xFE") + std::string("[\0s\0", 4);
    // Two rows test different limits of On: 250 breaks the fixed range of 0 to 197, while 196 lies
    // within it but above Off-2, which is 197 - 2 = 195. The garbage row gives its length of 8
    // explicitly, because the literal contains a zero byte and would otherwise end there. In the
    // high.hex row the extended address record moves eight bytes at offset 0 to 0x10000-0x10007.
    const struct {
        const char* name;
        std::string command; // send, diff, flash or image
        std::string text;
        const char* errPart;
    } cases[] = {
        {"empty.ini", "send", "", "ist leer"},
        {"blank.ini", "diff", "\n\r\n  \n", "ist leer"},
        {"garbage.ini", "send", std::string("\x01\x02\xFF\x00junk", 8), "Zeile 1: keine Textdatei"},
        {"firmware.hex", "send", Data(0x0100, 16) + "\n" + kEnd + "\n", "enthält keinen Abschnitt [settings]"},
        {"other.ini", "diff", "[other]\nOn=3\n", "enthält keinen Abschnitt [settings]"},
        {"range.ini", "send", SettingsWith("On", "On=250"), "Zeile 4: On=250 liegt außerhalb von 0 bis 197"},
        {"negative.ini", "send", SettingsWith("Reaction", "Reaction=-1"), "Zeile 17: Reaction=-1 liegt außerhalb von 0 bis 2"},
        {"word.ini", "diff", SettingsWith("Off", "Off=hoch"), "Zeile 5: Off=hoch ist keine Zahl (erlaubt: 2 bis 199)"},
        {"function.ini", "send", SettingsWith("Output", "Output=3"), "Zeile 3: Output=3 wählt die Funktion 3"},
        {"levels.ini", "send", SettingsWith("On", "On=196"), "Zeile 4: On=196 liegt über Off-2 (erlaubt: 0 bis 195)"},
        {"missing.ini", "send", SettingsWith("LG2", "X=1"), "LG2 fehlt im Abschnitt [settings] (erlaubt: 0 bis 127)"},
        {"settings.hex", "flash", SettingsWith("", ""), "Zeile 1: hex2bin error"},
        {"empty.hex", "flash", "", "empty.hex\" ist leer."},
        {"end-only.hex", "flash", kEnd + "\n", "nichts zu flashen, die Datei enthält keine Daten (geflasht wird 0x0000-0x39FF)"},
        {"boot.hex", "flash", Data(0x3A00, 16) + "\n" + kEnd + "\n",
         "nichts zu flashen, die Daten liegen bei 0x3A00-0x3A0F (geflasht wird nur 0x0000-0x39FF)"},
        {"high.hex", "flash", vorlo::test::Ela(1) + "\n" + Data(0x0000, 8) + "\n" + kEnd + "\n",
         "die Daten liegen bei 0x10000-0x10007"},
        {"boot.hex", "image", Data(0x3A00, 16) + "\n" + kEnd + "\n", "nichts zu flashen, die Daten liegen bei 0x3A00"},
    };
    for (const auto& c : cases) {
        const auto file = dir.Write(c.name, c.text);
        const auto trace = dir.Path("trace.txt");
        // The rows share one trace path. Without this removal, a command that ends before it
        // creates a trace would be judged by the one left from the row before.
        std::filesystem::remove(trace);
        std::vector<std::string> args{"--sim", "--virtual-time", "--trace", trace, "--json", c.command, file};
        // With the confirmation already given, a refusal of send or flash has to come from the
        // file and not from an unanswered question.
        if (c.command == "send" || c.command == "flash") args.push_back("--yes");
        const auto r = Vorlo(args);
        EXPECT_EQ(r.status, 1) << c.command << " " << c.name << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, "vorlo " + c.command + ": ")) << r.err;
        EXPECT_TRUE(Has(r.err, c.name)) << "names the file\n" << r.err;
        EXPECT_TRUE(Has(r.err, c.errPart)) << c.name << "\n" << r.err;
        const auto doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["error"]["code"], "bad-file") << c.name;
        std::ifstream in(trace);
        // A trace that was never created reads as empty text, because the iterator of an unopened
        // stream is at its end at once. No trace and a trace without sent frames both pass.
        EXPECT_FALSE(WroteToDevice({std::istreambuf_iterator<char>(in), {}})) << c.name;
    }

    // The same complaint in English.
    const auto en = Vorlo({"--sim", "--virtual-time", "--lang", "en", "send", dir.Path("range.ini"), "--yes"});
    // range.ini is still in the directory from the table above. The line number, value and limits
    // stay the same as in the German text; only the words change.
    EXPECT_TRUE(Has(en.err, "line 4: On=250 lies outside 0 to 197")) << en.err;

    // A file the editor wrote goes through, and image warns about what it will not send.
    EXPECT_EQ(Vorlo({"--sim", "--virtual-time", "send", dir.Write("good.ini", SettingsWith("", "")), "--yes"}).status, 0);
    // Sixteen bytes lie inside the flashed range and four outside it, so the file is usable and
    // gets a warning. boot.hex in the table has nothing inside the range and is refused.
    const auto mixed = Vorlo({"image", dir.Write("mixed.hex", Data(0x0100, 16) + "\n" + Data(0x3A00, 4) + "\n" + kEnd)});
    EXPECT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_TRUE(Has(mixed.err, "Warnung: 4 Bytes der Datei liegen außerhalb von 0x0000-0x39FF")) << mixed.err;
}

// Port IDs count up from 3001, and atMs is a time on the scenario clock. The file name is fixed,
// so a second call in the same directory overwrites the first scenario: run the command before
// building the next one.
std::string InterruptScenario(const TempDir& dir, const char* signal, int atMs, int adapters = 1)
{
    std::string s = R"({"adapters":[)";
    for (int i = 0; i < adapters; ++i)
        s += std::string(i ? "," : "") + R"({"chipType":5,"portId":)" + std::to_string(3001 + i) + R"(,"device":{}})";
    // The tail closes the signal's string, the interrupt object and then the document.
    s += std::string(R"(],"interrupt":{"atMs":)") + std::to_string(atMs) + R"(,"signal":")" + signal + "\"}}";
    return "--sim=" + dir.Write("interrupt.json", s);
}

TEST(CliSafety, interruptDuringFlash_endsAtAFrame_savesState_saysHowToRecover)
{
    TempDir dir;
    std::string hex;
    // Twenty records of 32 bytes cover addresses 0 to 639 without a gap. That is long enough for
    // the signal at 6000 ms to land between the first block and the last.
    for (std::uint16_t a = 0; a < 640; a += 32) hex += Data(a, 32) + "\n";
    const auto image = dir.Write("fw.hex", hex + kEnd + "\n");
    const auto state = dir.Path("state.json");
    for (const char* signal : {"SIGINT", "SIGTERM"}) {
        // The SIGINT round ends with a recovered device in the state file. Removing it lets the
        // SIGTERM round start from a fresh device as well.
        std::filesystem::remove(state);
        const auto r = Vorlo({InterruptScenario(dir, signal, 6000), "--virtual-time", "--sim-state", state, "--trace",
                              dir.Path("t.txt"), "flash", image, "--yes"});
        EXPECT_EQ(r.status, 130) << signal << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, std::string("vorlo flash: unterbrochen (") + signal +
                                   "): das Gerät wartet in seinem Bootloader; vorlo flash " + image +
                                   " erneut ausführen stellt es wieder her"))
            << r.err;
        EXPECT_FALSE(Has(r.out, "Programmierung erfolgreich")) << r.out;
        EXPECT_FALSE(Has(r.out, "(100%)")) << r.out;
        EXPECT_TRUE(std::filesystem::exists(state)) << "the simulated device's state is kept";
        // The last frame on the wire is a whole block; the normal link is not opened again.
        const auto trace = Lines(dir.Read("t.txt"));
        ASSERT_FALSE(trace.empty());
        std::string lastTx;
        for (const auto& l : trace)
            if (Has(l, " tx ")) lastTx = l;
        // Each byte of a frame follows a space, so 66 bytes give 66 spaces, and the start of the
        // line adds three. A frame broken off by the signal would give fewer than 69.
        EXPECT_EQ(std::count(lastTx.begin(), lastTx.end(), ' '), 3 + 66) << lastTx;
        EXPECT_TRUE(Has(trace.back(), " close")) << trace.back();

        // Run again, it recovers.
        const auto again = Vorlo({"--sim", "--virtual-time", "--sim-state", state, "flash", image, "--yes"});
        // This run has no interrupt and takes up the state the first one saved, so it meets the
        // device still waiting in its bootloader.
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(Has(again.out, "Programmierung erfolgreich!"));
    }

    // JSON: the error object says so.
    const auto json = Vorlo({InterruptScenario(dir, "SIGINT", 6000), "--virtual-time", "--json", "flash", image, "--yes"});
    EXPECT_EQ(json.status, 130);
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["error"]["code"], "interrupted");
    // An interrupted flash keeps its result key, and the value there agrees with the error code.
    EXPECT_EQ(doc["result"], "interrupted");
}

// Ctrl-C during a send: one closing line says what the device holds, and
// nothing the interruption itself caused reads as a fault of the device.
TEST(CliSafety, interruptDuringSend_saysWhatTheDeviceHolds)
{
    TempDir dir;
    const auto file = dir.Path("s.ini");
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "save", file}).status, 0);
    std::string text = dir.Read("s.ini");
    // The saved file ends its lines with CR LF. Searching for the carriage return replaces just
    // the value and leaves the line ending as save wrote it.
    const auto on = text.find("On=");
    text.replace(on, text.find('\r', on) - on, "On=150");
    dir.Write("s.ini", text);
    const std::string kept = "nichts übertragen, das Gerät hat seine bisherigen Einstellungen";
    // Connecting until 1295 ms, the sixteen frames 25 ms apart, the check from 1695 ms.
    const struct {
        // The frames start at 1295, 1320, 1345, 1370 and 1395 ms, so at 1400 ms the fifth is under
        // way and is still finished: 5 of 16. The sixteenth starts at 1295 + 15 * 25 = 1670 ms, so
        // at 1680 ms all bytes go out but the check has not begun. A change to the connect time or
        // the frame spacing moves these limits.
        int atMs;
        std::vector<std::string> lang;
        int status;
        std::string closing; // empty: no closing line, the result stands
    } cases[] = {
        {100, {}, 130, "vorlo send: unterbrochen (SIGINT): " + kept + "; ein verbundenes Gerät bleibt im Befehlsmodus"},
        {1200, {}, 130, "vorlo send: unterbrochen (SIGINT): " + kept},
        {1400, {}, 130,
         "vorlo send: unterbrochen (SIGINT): 5 von 16 Bytes übertragen, das Gerät hat teils neue, teils alte "
         "Einstellungen; vorlo send " + file + " erneut ausführen"},
        {1400, {"--lang", "en"}, 130, "vorlo send: interrupted (SIGINT): 5 of 16 bytes sent"},
        {1680, {}, 130,
         "vorlo send: unterbrochen (SIGINT): alle 16 Bytes übertragen, aber nicht geprüft; vorlo diff " + file +
             " vergleicht sie"},
        {1800, {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atMs);
        // No --sim-state is passed, so bytes sent in one case are not found on the device in the
        // next.
        std::vector<std::string> args = {InterruptScenario(dir, "SIGINT", c.atMs), "--virtual-time"};
        args.insert(args.end(), c.lang.begin(), c.lang.end());
        args.insert(args.end(), {"send", file, "--yes"});
        const auto r = Vorlo(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const auto errLines = Lines(r.err);
        if (c.closing.empty()) {
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(Has(r.out, "Die Einstellungen wurden übertragen!\n")) << r.out;
            continue;
        }
        // Exactly one line is allowed: a second would be a follow-up message about the broken
        // exchange. It has to be an ASSERT because the next check reads the first element.
        ASSERT_EQ(errLines.size(), 1u) << r.err;
        // The expected text is only the beginning of the line, which lets the rows for 1200 ms and
        // for English leave out the rest.
        EXPECT_EQ(errLines[0].rfind(c.closing, 0), 0u) << errLines[0];
        // These are the texts that a cut connection or a completed send would print. None may
        // appear on standard output, or the interruption would look like a broken device or a
        // success.
        for (const char* consequence :
             {"FT_SetBitMode", "NICHT verbunden", "Keine oder falsche Antwort", "übertragen!", "transferred!"})
            EXPECT_FALSE(Has(r.out, consequence)) << consequence << "\n" << r.out;
    }
}

TEST(CliSafety, interruptDuringWatch_isItsNormalEnd)
{
    TempDir dir;
    const auto r = Vorlo({InterruptScenario(dir, "SIGINT", 3000), "--virtual-time", "watch"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u);
    // With the signal at 3000 ms the watch gets four readouts in. The one cut short by the signal
    // must not be counted as a failed attempt.
    EXPECT_EQ(lines.back(), "watch beendet: 4 Auslesungen, 0 fehlgeschlagene Leseversuche (SIGINT)");

    // Several ports with --json: JSON Lines only on standard output, each with its port.
    const auto many = Vorlo({InterruptScenario(dir, "SIGINT", 3000, 2), "--virtual-time", "--port", "all", "watch", "--json"});
    EXPECT_EQ(many.status, 0) << many.err;
    for (const auto& l : Lines(many.out)) {
        const auto j = nlohmann::json::parse(l);
        // Two adapters were asked for, so the ports are 3001 and 3002. A line of plain text among
        // the output would already make parse throw.
        EXPECT_TRUE(j["portId"] == 3001 || j["portId"] == 3002) << l;
        EXPECT_TRUE(j.contains("tick")) << l;
    }
    // In JSON mode the summary and the closing line go to standard error, which leaves standard
    // output to the records.
    EXPECT_TRUE(Has(many.err, "Zusammenfassung")) << many.err;
    EXPECT_TRUE(Has(many.err, "watch beendet")) << many.err;

    // A read is not a watch: Ctrl-C ends it with 130 and the general hint.
    const auto read = Vorlo({InterruptScenario(dir, "SIGINT", 0), "--virtual-time", "--lang", "en", "read"});
    EXPECT_EQ(read.status, 130) << read.err;
    EXPECT_TRUE(Has(read.err, "vorlo read: interrupted (SIGINT): nothing more sent, link closed")) << read.err;
}

// The window's limits (50 listed, 20 opened) are not the command line's.
TEST(CliSafety, everyListedAdapterCanBeUsed)
{
    TempDir dir;
    std::string s = R"({"adapters":[)";
    for (int i = 0; i < 64; ++i)
        s += std::string(i ? "," : "") + R"({"chipType":5,"portId":)" + std::to_string(2001 + i) + R"(,"device":{}})";
    const auto line = "--sim=" + dir.Write("64.json", s + "]}");
    const auto list = Vorlo({line, "--json", "list"});
    EXPECT_EQ(nlohmann::json::parse(list.out)["adapters"].size(), 64u);
    // 2064 is 2001 + 63, the last adapter in the list, and so lies beyond both limits of the
    // window.
    const auto one = Vorlo({line, "--virtual-time", "--port", "2064", "identify"});
    EXPECT_EQ(one.status, 0) << one.err;
    const auto all = Vorlo({line, "--virtual-time", "--port", "all", "identify"});
    EXPECT_EQ(all.status, 0) << all.err;
    // Here 64 devices are used in a single run, well past the twenty the window would open.
    EXPECT_TRUE(Has(all.out, "64 von 64 Geräten erfolgreich")) << all.out;
}

} // namespace
} // namespace vorlo::cli
