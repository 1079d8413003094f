#include "tests/cli/cli_run.h"
#include "tests/update/hex_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vorlo::cli {
namespace {

using vorlo::test::Data;
using vorlo::test::kEnd;

using Outcome = testing::Run;
using Dir = testing::TempDir;
using testing::Has;
using testing::Vorlo;

TEST(CliImage, rangesBlocksAndExitStatus)
{
    Dir dir;
    const auto good = dir.Write("good.hex", Data(0x0100, 16) + "\n" + Data(0x3A00, 2) + "\n" + kEnd + "\n");
    const auto bad = dir.Write("bad.hex", Data(0x0100, 16) + "\n:0400000001\n");
    // Two files run together, the second behind a byte-order mark.
    const auto twice = dir.Write("twice.hex", "\xEF\xBB\xBF" + Data(0x0100, 16) + "\r\n" + kEnd + "\r\n" + Data(0x0200, 16) +
                                                  "\r\n" + Data(0x0300, 16) + "\r\n" + kEnd + "\r\n");
    const auto oneMore = dir.Write("one-more.hex", Data(0x0100, 16) + "\n" + kEnd + "\n\n" + kEnd + "\n");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* outPart;
        std::string errPart;
    } cases[] = {
        {{"image", good}, 0, "Puffer 0: 0x0000-0x39FF, beschrieben 0x0100-0x010F\n"
                             "Puffer 1: 0x3A00-0x3FFF, beschrieben 0x3A00-0x3A01\nBlöcke: 5\n", ""},
        {{"--lang", "en", "image", good}, 0, "Buffer 1: 0x3A00-0x3FFF, written 0x3A00-0x3A01\nBlocks: 5\n", ""},
        {{"image", twice}, 0, "beschrieben 0x0100-0x010F\nPuffer 1: 0x3A00-0x3FFF, leer\nBlöcke: 5\n",
         "vorlo image: Warnung: " + twice + ": 3 Zeilen nach dem Ende-Satz (Zeile 2) wurden nicht gelesen\n"},
        {{"--lang", "en", "image", oneMore}, 0, "Blocks: 5\n",
         "vorlo image: Warning: " + oneMore + ": 1 line after the end record (line 2) was left unread\n"},
        {{"image", bad}, 1, "", "Zeile 2: hex2bin error: record length too short"},
        {{"--lang", "en", "image", bad}, 1, "", "isn't a valid hex file"},
        {{"image", dir.Path("missing.hex")}, 1, "", "missing.hex\" konnte nicht geöffnet werden"},
        {{"image"}, 2, "", "Datei fehlt"},
        {{"image", good, "--frob"}, 2, "", "--frob"},
    };
    for (const auto& c : cases) {
        const Outcome r = Vorlo(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
        EXPECT_TRUE(Has(r.out, c.outPart)) << r.out;
        // No summary of a half-loaded image before an error.
        if (c.status != 0) {
            EXPECT_EQ(r.out, "") << c.args.back();
        }
        EXPECT_TRUE(Has(r.err, c.errPart)) << r.err;
    }
}

TEST(CliImage, json_oneObjectWithBufferFields)
{
    Dir dir;
    const auto bad = dir.Write("bad.hex", Data(0x0040, 1) + "\n" + Data(0, 2).substr(0, 11) + "ZZ\n");
    const Outcome r = Vorlo({"image", "--json", bad});
    EXPECT_EQ(r.status, 1);
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["error"]["code"], "bad-file");
    EXPECT_EQ(j["error"]["message"], "Fehler: Datei " + bad + " ist kein gueltges Hex-File (Zeile 2: hex2bin error: record length too short)");
    EXPECT_EQ(j["blocks"], 2);
    EXPECT_EQ(j["buffers"][0], (nlohmann::json{{"first", 0}, {"last", 14847}, {"lowest", 64}, {"highest", 64}}));
    EXPECT_EQ(j["buffers"][1],
              (nlohmann::json{{"first", 14848}, {"last", 16383}, {"lowest", 16383}, {"highest", 14848}}));

    const auto good = dir.Write("good.hex", Data(0x0040, 1) + "\n" + kEnd);
    const auto ok = nlohmann::json::parse(Vorlo({"image", good, "--json"}).out);
    EXPECT_EQ(ok["ok"], true);
    EXPECT_TRUE(ok["error"].is_null());
    EXPECT_EQ(ok["unreadLines"], 0);
    EXPECT_TRUE(ok["endLine"].is_null());

    const auto twice = dir.Write("twice.hex", Data(0x0040, 1) + "\n" + kEnd + "\n" + Data(0x0040, 1) + "\n" + kEnd);
    const auto more = nlohmann::json::parse(Vorlo({"image", twice, "--json"}).out);
    EXPECT_EQ(more["ok"], true);
    EXPECT_EQ(more["unreadLines"], 2);
    EXPECT_EQ(more["endLine"], 2);
}

TEST(CliImage, out_writesTheWholeImageOnlyAfterAGoodLoad)
{
    Dir dir;
    const auto good = dir.Write("good.hex", Data(0x0001, 2, 0x11) + "\n" + Data(0x3FFF, 1, 0x77) + "\n" + kEnd);
    ASSERT_EQ(Vorlo({"image", good, "--out", dir.Path("a.bin")}).status, 0);
    const std::string bin = dir.Read("a.bin");
    // The image covers both buffers, 0x0000 to 0x3FFF, however little the hex file fills;
    // addresses it leaves out read 0xFF.
    ASSERT_EQ(bin.size(), 16384u);
    // Plain char may be signed, and 0xFF would then compare as -1 without the cast.
    EXPECT_EQ(static_cast<std::uint8_t>(bin[0]), 0xFF);
    EXPECT_EQ(bin[1], 0x11);
    EXPECT_EQ(bin[2], 0x12);
    EXPECT_EQ(static_cast<std::uint8_t>(bin[0x3A00]), 0xFF);
    EXPECT_EQ(bin[0x3FFF], 0x77);

    // Only the end record is missing here, and that alone must fail the load and keep b.bin from
    // being created.
    const auto bad = dir.Write("bad.hex", Data(0x0001, 2) + "\n");
    EXPECT_EQ(Vorlo({"image", bad, "--out", dir.Path("b.bin")}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("b.bin")));
    EXPECT_EQ(Vorlo({"image", good, "--out", dir.Path("no-such-dir/c.bin")}).status, 1);
}

// Both arguments are pasted in as raw JSON. adapterExtra follows the portId value directly, so a
// non-empty one has to bring its own leading comma.
std::string Scenario(const std::string& bootloader, const std::string& adapterExtra = "")
{
    return R"({"adapters":[{"chipType":5,"portId":7)" + adapterExtra + R"(,"device":{"bootloader":)" + bootloader +
           "}}]}";
}

TEST(CliFlash, outcomesAndExitStatus)
{
    Dir dir;
    const auto hex = dir.Write("fw.hex", Data(0x0080, 1) + "\r\n" + kEnd + "\r\n");
    const auto bad = dir.Write("bad.hex", "garbage\n");
    const auto twice = dir.Write("twice.hex", dir.Read("fw.hex") + dir.Read("fw.hex"));
    const struct {
        const char* name;
        std::string scenario; // empty: the built-in one
        std::string file;
        std::string stdinText;
        int status;
        const char* outPart;
        std::string errPart;
        bool deviceTouched;
    } cases[] = {
        {"programmed", "", hex, "", 0,
         "Block 2 von 3 (66%)\nBlock 3 von 3 (100%)\nProgrammierung erfolgreich!\nBitte neu verbinden!\n", "", true},
        {"consentGiven", "", hex, "j\n", 0, "[j/N] ", "", true},
        {"consentRefused", "", hex, "n\n", 1, "[j/N] ", "abgebrochen", false},
        {"consentMissing", "", hex, "", 1, "", "abgebrochen", false},
        {"unreadAfterEndSaidBeforeTheQuestion", "", twice, "n\n", 1, "[j/N] ",
         "vorlo flash: Warnung: " + twice + ": 2 Zeilen nach dem Ende-Satz (Zeile 2) wurden nicht gelesen\n"
         "vorlo flash: abgebrochen", false},
        {"unreadAfterEndSaidWithYes", "", twice, "", 0, "Programmierung erfolgreich!\n",
         "vorlo flash: Warnung: " + twice + ": 2 Zeilen", true},
        {"faultyOnce", Scenario(R"({"blockAnswers":[{"block":1,"answers":[255]}]})"), hex, "", 1,
         "Programmierung fehlgeschlagen!\n", "", true},
        {"faultyForEver",
         Scenario(R"({"blockAnswers":[{"block":1,"answers":[255,255,255,255,255,255,255,255,255,255]}]})"),
         hex, "", 1, "Fehler: Block 1 nach 10 Versuchen immer noch fehlerhaft\n", "", true},
        {"wrongConnect", Scenario(R"({"connectAnswer":["0xB3","0xC5"]})"), hex, "", 1,
         "Fehler: Ungültige oder keine Antwort beim Verbindungsaufbau\n", "", true},
        {"silent", Scenario(R"({"silentFromBlock":1})"), hex, "", 1,
         "Block 1 von 3\nWarte auf Blockprogrammierung:\nFehler: Unbekannte Blockantwort\n", "", true},
        {"notHex", "", bad, "", 1, "", "Zeile 1: hex2bin error: bad record format", false},
        {"missingFile", "", dir.Path("none.hex"), "", 1, "", "none.hex\" konnte nicht geöffnet werden", false},
        {"noAdapter", R"({"adapters":[]})", hex, "", 1, "", "kein Adapter", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--virtual-time", "--trace", dir.Path("trace.txt")};
        args.push_back(c.scenario.empty() ? "--sim" : "--sim=" + dir.Write("s.json", c.scenario));
        args.insert(args.end(), {"flash", c.file});
        if (c.stdinText.empty() && std::string(c.name) != "consentMissing") args.push_back("--yes");
        std::filesystem::remove(dir.Path("trace.txt"));
        const Outcome r = Vorlo(args, c.stdinText);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_TRUE(Has(r.out, c.outPart)) << c.name << "\n" << r.out;
        EXPECT_TRUE(Has(r.err, c.errPart)) << c.name << "\n" << r.err;
        EXPECT_EQ(Has(dir.Read("trace.txt"), " tx FA FF F9\n"), c.deviceTouched) << c.name;
    }
}

// The order of opens and closes matters as much as the bytes: the first link carries only FA FF
// F9, the second the whole transfer, and the third none of the listed writes.
TEST(CliFlash, traceShowsEnterUpdateThenTheTransferOnItsOwnLink)
{
    Dir dir;
    const auto hex = dir.Write("fw.hex", Data(0x0000, 1) + "\n" + kEnd + "\n");
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "--trace", dir.Path("t.txt"), "flash", hex, "--yes"}).status, 0);
    std::istringstream in(dir.Read("t.txt"));
    std::vector<std::string> events;
    for (std::string line; std::getline(in, line);) {
        // The event starts after the second space of a trace line.
        const auto first = line.find(' ');
        const auto second = line.find(' ', first + 1);
        const std::string e = line.substr(second + 1);
        if (e == "open" || e == "close" || e == "tx FA FF F9" || e == "tx B3" || e == "tx FF FF" ||
            e.rfind("tx 00 00 ", 0) == 0)
            events.push_back(e.substr(0, 8));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"open", "tx FA FF", "close", "open", "tx B3", "tx 00 00", "tx FF FF",
                                                "close", "open", "close"}));
}

} // namespace
} // namespace vorlo::cli
