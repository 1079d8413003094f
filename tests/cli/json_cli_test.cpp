// The JSON documents a script reads: the documented keys of every command,
// the error object with its stable code, and the exit statuses.

#include "tests/cli/cli_run.h"
#include "tests/update/hex_text.h"

#include <nlohmann/json.hpp>

#include <set>

namespace vorlo::cli {
namespace {

using testing::Has;
using testing::Lines;
using testing::TempDir;
using testing::Vorlo;

using Json = nlohmann::ordered_json;

// With ordered_json, items() walks the keys in the order the parser met them, so comparing the
// returned vector checks the order of the document as well as its key names. A plain
// nlohmann::json would hand them back sorted and hide a change of order.
std::vector<std::string> KeysOf(const Json& j)
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    return keys;
}

// Only On varies. Settings(194) agrees with the built-in device, so diff ends with 0.
// Settings(150) differs from it in one field, which the failure table below expects as status 3
// with "in 1 Feld(ern)".
std::string Settings(int on)
{
    return "[settings]\nOutput=0\nOn=" + std::to_string(on) +
           "\nOff=197\nDynTime=500\nLED1Logic=4\nLED2Logic=8\nLED3Logic=16\nVibration=1\nLED1Bright=2\n"
           "LED2Bright=2\nLED3Bright=2\nFlashTime=50\nLG1=127\nLG2=0\nReaction=1\n";
}

TEST(CliJson, everyCommand_documentedKeysInOrder_logOnce)
{
    TempDir dir;
    const auto same = dir.Write("same.ini", Settings(194));
    // Sixteen data bytes at address 0 and an end record: enough for flash to have something to
    // send and for image to accept the file.
    const auto hex = dir.Write("fw.hex", vorlo::test::Data(0x0000, 16) + "\n" + vorlo::test::kEnd + "\n");
    using Keys = std::vector<std::string>;
    // These three keys open the document whatever the command, so a script can test ok and error
    // before it knows anything about the rest.
    const Keys head = {"ok", "exitStatus", "error"};
    const struct {
        std::vector<std::string> args;
        Keys result; // the keys between the head and "log"
    } cases[] = {
        {{"list"}, {"adapters"}},
        {{"identify"}, {"firmwareVersion", "hardwareId", "requiredManagerVersion", "managerCompatible"}},
        {{"read"}, {"settings", "status"}},
        {{"info"},
         {"calibrated", "firstCalibrationDay", "firstCalibrationMonth", "firstCalibrationYear", "tester",
          "calibrations", "updates"}},
        {{"version"}, {"firmwareVersion", "hardwareId", "requiredManagerVersion", "managerVersion", "managerCompatible"}},
        {{"diff", same}, {"differences", "fields"}},
        {{"calibrate", "--yes"}, {"references", "stamped"}},
        {{"flash", hex, "--yes"}, {"blocks", "attempts", "failedBlocks", "result"}},
        {{"eeprom", "read", "0", "3"}, {"cells"}},
        {{"image", hex}, {"reason", "line", "buffers", "blocks", "outsideBytes", "unreadLines", "endLine"}},
        {{"send", same, "--yes"}, {}},
        {{"save", dir.Path("saved.ini")}, {}},
        {{"disconnect"}, {}},
    };
    for (const auto& c : cases) {
        // The global options stand before the command. Each case is a run of its own on the
        // built-in device, so the order of the rows does not matter.
        std::vector<std::string> args{"--sim", "--virtual-time", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = Vorlo(args);
        EXPECT_EQ(r.status, 0) << c.args[0] << "\n" << r.err;
        // parse throws on anything before or after the one document, so this line also proves that
        // no progress text slips onto standard output in JSON mode.
        const Json doc = Json::parse(r.out);
        // The expected list grows in document order. For eeprom it ends up as ok, exitStatus,
        // error, cells, log, history; for image it stops at log.
        Keys want = head;
        want.insert(want.end(), c.result.begin(), c.result.end());
        want.push_back("log");
        // A device command says what became of its record.
        if (c.args[0] != "list" && c.args[0] != "image") want.push_back("history");
        EXPECT_EQ(KeysOf(doc), want) << c.args[0];
        EXPECT_TRUE(doc["error"].is_null()) << c.args[0];
        EXPECT_TRUE(doc["log"].is_array()) << c.args[0];
    }

    // Numbers are numbers, an unreadable value null.
    const Json id = Json::parse(Vorlo({"--sim", "--virtual-time", "--json", "identify"}).out);
    EXPECT_EQ(id["firmwareVersion"], 53);
    EXPECT_EQ(id["hardwareId"], 5001);
    EXPECT_EQ(id["managerCompatible"], true);
    const Json list = Json::parse(Vorlo({"--sim", "--json", "list"}).out);
    // Comparing two ordered_json objects compares their entries in sequence, so the keys have to
    // come in this order too. portId is a number here, not a quoted string.
    EXPECT_EQ(list["adapters"][0], (Json{{"portId", 305419896}, {"chipType", "FT232R"}, {"usable", true}}));
    const Json cells = Json::parse(
        Vorlo({"--sim=" + dir.Write("s.json", R"({"adapters":[{"chipType":5,"portId":1,"device":{"faults":)"
                                              R"([{"kind":"noReply","on":"readByte","address":2}]}}]})"),
               "--virtual-time", "--json", "eeprom", "read", "1", "3"})
            .out);
    // The scenario leaves the read of address 2 unanswered. The command still goes on to address 3
    // and keeps the cells it did get: 255, null, 255. The document therefore carries a partial
    // result and an error together.
    EXPECT_EQ(cells["cells"], (Json{{"1", 255}, {"2", nullptr}, {"3", 255}}));
    EXPECT_EQ(cells["error"]["code"], "no-answer");

    // Several ports: the log stands once per device, beside its result.
    const auto two = Vorlo({"--sim=" VORLO_SCENARIO_DIR "/two-adapters.json", "--virtual-time", "--json", "--port",
                            "all", "identify"});
    const Json many = Json::parse(two.out);
    for (const auto& d : many["devices"]) {
        // In the form for several ports the command's own keys move into result, while log and
        // history stay outside it. The next two checks make sure that they are not repeated
        // inside.
        EXPECT_EQ(KeysOf(d), (Keys{"portId", "ok", "exitStatus", "error", "log", "history", "result"}));
        EXPECT_FALSE(d["result"].contains("log"));
        EXPECT_FALSE(d["result"].contains("history"));
        EXPECT_TRUE(d["result"]["hardwareId"].is_number());
    }
}

// Each failure: its exit status, its stable code (the same in English), and
// the reason as the last line of standard error.
TEST(CliJson, failures_statusCodeAndReasonOnStderr)
{
    TempDir dir;
    // The whole table is built before the loop runs its first case, so each scenario needs a file
    // name of its own (s1.json, s2.json and so on). With one shared name, all those rows would run
    // against the scenario written last.
    int files = 0;
    // The argument is the inside of the device object, without its braces, for a single adapter
    // with port ID 1. The result is the finished --sim= option.
    const auto scenario = [&](const std::string& device) {
        return "--sim=" + dir.Write("s" + std::to_string(++files) + ".json",
                                    R"({"adapters":[{"chipType":5,"portId":1,"device":{)" + device + "}}]}");
    };
    // The code has to match in both languages, the reason only in German. In the send row On
    // changes to 150 and the device ignores the write to address 6, so exactly one byte fails the
    // check. In the flash row block 0 gets ten answers of 255, which uses up the ten attempts
    // named in the reason.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* code;
        const char* reason;
    } cases[] = {
        {{"--sim=" + dir.Write("none.json", R"({"adapters":[]})"), "identify"}, 1, "no-adapter", "kein Adapter angeschlossen"},
        {{"--sim", "--port", "7", "identify"}, 2, "port-not-found", "kein Adapter mit der Port-ID 7"},
        {{"--sim=" + dir.Write("busy.json", R"({"adapters":[{"chipType":5,"portId":1,"heldOpenElsewhere":true}]})"),
          "identify"},
         1, "adapter-busy", "nicht zu öffnen: 1"},
        {{scenario(R"("faults":[{"kind":"noReply","on":"identify"}])"), "read"}, 1, "no-answer", "keine Antwort vom Gerät"},
        {{scenario(R"("faults":[{"kind":"wrongSum","on":"identify"}])"), "read"}, 1, "wrong-answer",
         "unverständliche Antwort"},
        {{scenario(R"("settings":[0,1,244,4,8,16,194,197,1,2,2,2,50,127,0,1],"requiredManagerVersion":52)"), "version"},
         4, "incompatible-device", "Falsche Manager-Software Version"},
        {{"--sim", "diff", dir.Write("d.ini", Settings(150))}, 3, "differences", "in 1 Feld(ern)"},
        {{scenario(R"("faults":[{"kind":"ignoreWrite","on":"writeByte","address":6}])"), "send",
          dir.Write("d.ini", Settings(150)), "--yes"},
         1, "verification-failed", "1 Byte nicht übernommen"},
        {{scenario(R"("bootloader":{"blockAnswers":[{"block":0,"answers":[255,255,255,255,255,255,255,255,255,255]}]})"),
          "flash", dir.Write("f.hex", vorlo::test::Data(0, 4) + "\n" + vorlo::test::kEnd), "--yes"},
         1, "bootloader-refused", "Block 0 nach 10 Versuchen"},
        {{"--sim", "send", dir.Write("e.ini", ""), "--yes"}, 1, "bad-file", "ist leer"},
        {{"image", dir.Path("none.hex")}, 1, "io-error", "none.hex"},
        {{"--sim", "eeprom", "read", "9", "3"}, 2, "usage", "Startadresse 9 liegt über der Endadresse 3"},
    };
    for (const auto& c : cases) {
        for (const char* lang : {"de", "en"}) {
            std::vector<std::string> args{"--json", "--lang", lang};
            // The prefix test matches both the bare --sim and --sim=file. The image row works on a
            // file alone and has neither, so it gets no virtual clock.
            if (c.args[0].rfind("--sim", 0) == 0) args.push_back("--virtual-time");
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto r = Vorlo(args);
            EXPECT_EQ(r.status, c.status) << c.code << " " << lang << "\n" << r.err;
            const Json doc = Json::parse(r.out);
            EXPECT_EQ(doc["ok"], false);
            EXPECT_EQ(doc["error"]["code"], c.code) << lang << "\n" << r.err;
            const auto errLines = Lines(r.err);
            // back() on an empty vector is undefined, so a run with a silent standard error has to
            // stop the test here.
            ASSERT_FALSE(errLines.empty()) << c.code;
            const std::string last = errLines.back();
            // rfind with position 0 can match only at the very start, so this checks a prefix
            // without scanning the line.
            EXPECT_EQ(last.rfind("vorlo ", 0), 0u) << last;
            // The line for people and the JSON message have to agree, in English as in German. The
            // fixed reason below is compared for German alone.
            EXPECT_TRUE(Has(last, doc["error"]["message"].get<std::string>())) << last;
            if (std::string(lang) == "de") {
                EXPECT_TRUE(Has(last, c.reason)) << c.code << "\n" << last;
            }
        }
    }
}

} // namespace
} // namespace vorlo::cli
