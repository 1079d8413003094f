/*
 * Checks the way from scenario text or file to a simulated driver, for input that must be refused
 * and for the scenario files that ship. Bad input has to give a null driver and an error that
 * starts with its source, then names the key, what was expected and what was found. Good files are
 * loaded, enumerated, opened and read through the link functions, so a scenario that parses but
 * does not answer fails as well. The expected texts for broken or unreadable files depend on the
 * language set in the process, which is German except where a test switches it.
 */
#include "sim_harness.h"

#include "common/translate.h"

#include <filesystem>
#include <fstream>

namespace vorlo::sim::test {
namespace {

// One refused scenario. The name becomes part of the test's name, so it must be unique in the list
// and made of letters, digits or underscores.
struct BadScenario {
    const char* name;
    const char* json;
    const char* message; // the whole error after "scenario text: "
};

class ScenarioErrors : public ::testing::TestWithParam<BadScenario> {};

// Compares the whole error, not a part of it, so a changed wording, a new allowed key in a listing
// or a different range has to be carried over to the table below.
TEST_P(ScenarioErrors, badScenario_errorNamesKeyExpectedAndGot)
{
    VirtualClock clock;
    const LoadResult r = LoadSimulatorFromText(GetParam().json, clock);
    EXPECT_EQ(r.driver, nullptr);
    EXPECT_EQ(r.error, std::string("scenario text: ") + GetParam().message);
}

// Several cases sit right on a limit. A stay of 1000 ms with a unit every 1000 ms is refused,
// since the stay must be shorter. In unitsOverlap the second entry leaves at 80001 ms, 1 ms after
// the first goes in at 80000 ms; the error names the unit inserted later, though it is listed
// first. Array positions in key paths count from 0, while a drift's unit is allowed 0..2 for a
// series of 2. In notJson the stray brace is the 15th character, hence column 15.
INSTANTIATE_TEST_SUITE_P(
    Sim, ScenarioErrors,
    ::testing::Values(
        BadScenario{"unknownKey", R"({"adapters": [{"chiptype": 5}]})",
                    "key \"adapters[0].chiptype\": unknown key; expected one of bitModeFails, cbusLevels, "
                    "chipType, contactFailure, device, driverErrorText, eepromReadFails, eepromWords, "
                    "heldOpenElsewhere, inStopsAtMs, lineErrors, noAccessRights, plugAtMs, portId, replugAtMs, "
                    "series, shortWrites, strayBytes, txNeverDrains, units, unplugAtMs, writeErrors"},
        BadScenario{"seriesStaysPastTheNext",
                    R"({"adapters": [{"series": {"count": 2, "everyMs": 1000, "stayMs": 1000}}]})",
                    "key \"adapters[0].series.stayMs\": expected less than everyMs: one fixture holds one unit at a "
                    "time, got 1000"},
        BadScenario{"seriesDriftOfNoUnit",
                    R"({"adapters": [{"series": {"count": 2, "everyMs": 1000, "stayMs": 500,
                        "drifts": [{"unit": 3, "noise": 5}]}}]})",
                    "key \"adapters[0].series.drifts[0].unit\": expected an integer 0..2, got 3"},
        BadScenario{"spreadWithoutMean",
                    R"({"adapters": [{"device": {"spread": {"references": {"spread": 100}}}}]})",
                    "key \"adapters[0].device.spread.references.mean\": expected an array of 3 mean values, got "
                    "nothing (the key is missing)"},
        BadScenario{"driftUnknownKey", R"({"adapters": [{"device": {"drift": {"reference": [0, 1, 0]}}}]})",
                    "key \"adapters[0].device.drift.reference\": unknown key; expected one of levels, noise, "
                    "references"},
        BadScenario{"contactFailureAboveOne", R"({"adapters": [{"contactFailure": {"probability": 1.5}}]})",
                    "key \"adapters[0].contactFailure.probability\": expected a number 0..1, got 1.5"},
        BadScenario{"lineErrorKind", R"({"adapters": [{"lineErrors": [{"kind": "noise", "byte": 3}]}]})",
                    "key \"adapters[0].lineErrors[0].kind\": expected one of break, framing, parity, overrun, got "
                    "\"noise\""},
        BadScenario{"lineErrorByteAndBlock", R"({"adapters": [{"lineErrors": [{"kind": "break", "byte": 3, "block": 1}]}]})",
                    "key \"adapters[0].lineErrors[0]\": needs either byte (1-based number of a received byte) or "
                    "block (a block index)"},
        BadScenario{"wrongType", R"({"adapters": [{"device": {"hardwareId": "5001"}}]})",
                    "key \"adapters[0].device.hardwareId\": expected an integer 0..65535, got \"5001\""},
        BadScenario{"outOfRange", R"({"adapters": [{"device": {"settings": [0, 1, 300]}}]})",
                    "key \"adapters[0].device.settings[2]\": expected an integer 0..255, got 300"},
        BadScenario{"wrongLength", R"({"adapters": [{"device": {"settings": [0, 1]}}]})",
                    "key \"adapters[0].device.settings\": expected an array of 16 bytes, got an array of 2"},
        BadScenario{"missingFaultKind", R"({"adapters": [{"device": {"faults": [{"on": "readAll"}]}}]})",
                    "key \"adapters[0].device.faults[0].kind\": expected one of noEcho, noReply, shortReply, "
                    "wrongSum, differentCopies, garbage, garbled, lateReply, ignoreWrite, stall, got nothing "
                    "(the key is missing)"},
        BadScenario{"stallWithoutAfterByte",
                    R"({"adapters": [{"device": {"faults": [{"kind": "stall", "delayMs": 100}]}}]})",
                    "key \"adapters[0].device.faults[0].afterByte\": expected the number of reply bytes before the "
                    "gap, got nothing (the key is missing)"},
        BadScenario{"replugWithoutUnplug", R"({"adapters": [{"replugAtMs": 100}]})",
                    "key \"adapters[0].replugAtMs\": needs an earlier unplugAtMs"},
        BadScenario{"unplugBeforePlug", R"({"adapters": [{"plugAtMs": 500, "unplugAtMs": 500}]})",
                    "key \"adapters[0].unplugAtMs\": expected a time later than plugAtMs"},
        BadScenario{"keyOfAnotherFaultKind", R"({"adapters": [{"device": {"faults": [{"kind": "noEcho", "length": 2}]}}]})",
                    "key \"adapters[0].device.faults[0].length\": applies to kind shortReply only"},
        BadScenario{"portIdTwice", R"({"adapters": [{"eepromWords": {"67": 1}, "portId": 5}]})",
                    "key \"adapters[0].portId\": give either portId or eepromWords 67/68, not both"},
        BadScenario{"unitsOverlap",
                    R"({"adapters": [{"units": [{"insertAtMs": 80000, "removeAtMs": 140000},
                        {"insertAtMs": 2000, "removeAtMs": 80001}]}]})",
                    "key \"adapters[0].units[0]\": inserted at 80000 ms while adapters[0].units[1] is still in "
                    "(inserted at 2000 ms, removed at 80001 ms); units of one adapter must not overlap"},
        BadScenario{"unitAfterOneNeverRemoved",
                    R"({"adapters": [{"units": [{"insertAtMs": 0}, {"insertAtMs": 5000}]}]})",
                    "key \"adapters[0].units[1]\": inserted at 5000 ms while adapters[0].units[0] is still in "
                    "(inserted at 0 ms, never removed); units of one adapter must not overlap"},
        BadScenario{"unitRemovedBeforeInserted",
                    R"({"adapters": [{"units": [{"insertAtMs": 5000, "removeAtMs": 5000}]}]})",
                    "key \"adapters[0].units[0].removeAtMs\": expected a time after insertAtMs (5000 ms), got 5000"},
        BadScenario{"unitWithoutInsertion", R"({"adapters": [{"units": [{"removeAtMs": 5000}]}]})",
                    "key \"adapters[0].units[0].insertAtMs\": expected a time in milliseconds, got nothing (the key "
                    "is missing)"},
        BadScenario{"unitUnknownKey", R"({"adapters": [{"units": [{"insertAtMs": 0, "removeAt": 5000}]}]})",
                    "key \"adapters[0].units[0].removeAt\": unknown key; expected one of device, insertAtMs, "
                    "removeAtMs"},
        BadScenario{"unitDeviceKey",
                    R"({"adapters": [{"units": [{"insertAtMs": 0, "device": {"firmwareVersionAfterFlash": 256}}]}]})",
                    "key \"adapters[0].units[0].device.firmwareVersionAfterFlash\": expected an integer 0..255, "
                    "got 256"},
        BadScenario{"notJson", R"({"adapters": [})",
                    "die Szenariodatei ist kein gültiges JSON: Fehler in Zeile 1, Spalte 15"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that is no JSON at all is said in the user's language, with the
// place an editor shows.
TEST(ScenarioFiles, notJson_saidInBothLanguagesWithLineAndColumn)
{
    const std::string path = ::testing::TempDir() + "not-json-scenario.json";
    // Lines and columns count from 1 and point at the character that cannot be there. In the first
    // text the third line has 4 spaces and then {"chipType": 5, up to column 19, so the closing
    // brace after the comma is column 20. A text that just stops, like the third, is reported one
    // past its 14 characters. Blank space alone counts as an empty file and has a message of its
    // own, without a place.
    const struct {
        const char* text;
        const char* de;
        const char* en;
    } cases[] = {
        {"{\n  \"adapters\": [\n    {\"chipType\": 5,}\n  ]\n}\n",
         "die Szenariodatei ist kein gültiges JSON: Fehler in Zeile 3, Spalte 20",
         "the scenario file is invalid JSON: error at line 3, column 20"},
        {"adapters: []", "die Szenariodatei ist kein gültiges JSON: Fehler in Zeile 1, Spalte 1",
         "the scenario file is invalid JSON: error at line 1, column 1"},
        {"{\"adapters\": [", "die Szenariodatei ist kein gültiges JSON: Fehler in Zeile 1, Spalte 15",
         "the scenario file is invalid JSON: error at line 1, column 15"},
        {" \n", "die Szenariodatei ist leer (erwartet wird ein JSON-Objekt)",
         "the scenario file is empty (a JSON object is expected)"},
    };
    for (const auto& c : cases) {
        // Binary mode keeps the line ends as written on every platform. The temporary stream
        // closes at the end of this statement, so the text is on disk before the loads below.
        std::ofstream(path, std::ios::binary) << c.text;
        for (const auto& [language, message] : {std::pair{"de", c.de}, std::pair{"en", c.en}}) {
            // The loader takes no language argument; it follows this setting, so it must be made
            // before the load.
            SetupTranslation(nullptr, language);
            VirtualClock clock;
            const LoadResult r = LoadSimulator(path, clock);
            EXPECT_EQ(r.driver, nullptr);
            EXPECT_EQ(r.error, path + ": " + message) << c.text;
        }
        // Back to German, because other tests in this file expect German messages and may run
        // later in the same process.
        SetupTranslation(nullptr, "de");
    }
    std::filesystem::remove(path);
}

TEST(ScenarioFiles, missingFile_errorNamesThePath)
{
    VirtualClock clock;
    const LoadResult r = LoadSimulator("/nonexistent/x.json", clock);
    EXPECT_EQ(r.driver, nullptr);
    // rfind with start 0 can match only at the very beginning, so this is a prefix check. What
    // follows the last colon is left open.
    EXPECT_EQ(r.error.rfind("/nonexistent/x.json: Szenariodatei nicht lesbar: ", 0), 0u) << r.error;
}

struct ShippedCase {
    const char* file;
    std::vector<std::uint32_t> portIds; // accepted adapters, in driver order
    // Expected in byte 16 of the read-all record, the high byte of a two-byte reference: 0x3A
    // stands for any value from 14848 to 15103.
    std::uint8_t firstReferenceHigh;
};

class ShippedScenarios : public ::testing::TestWithParam<ShippedCase> {};

// Goes the tool's way through each shipped file: enumerate, open by port id, power up, read. Where
// a file has two adapters, both must be listed but just the first is read.
TEST_P(ShippedScenarios, shippedFile_loadsListsItsAdaptersAndReadsAll)
{
    VirtualClock clock;
    // The directory macro is a string literal, so it joins with the slash at compile time.
    LoadResult r = LoadSimulator(std::string(VORLO_SIM_SCENARIO_DIR "/") + GetParam().file, clock);
    ASSERT_NE(r.driver, nullptr) << r.error;
    std::vector<AdapterEntry> list;
    EnumerateAdapters(*r.driver, kSearchLimit, list);
    std::vector<std::uint32_t> ids;
    for (const auto& e : list) ids.push_back(e.portId);
    EXPECT_EQ(ids, GetParam().portIds);

    // A read-all that retries up to three times, as the tool does, always
    // succeeds; 13 rounds take flaky-line through each of its faults.
    NullLog log;
    LinkEnv env{*r.driver, clock, log, nullptr, {}};
    const FtHandle h = OpenLink(env, ids.front(), kLinkBaud);
    CommandModePowerUp(env, h);
    // The rounds share one open link and one driver, so faults that count requests move on from
    // round to round instead of starting over.
    for (int round = 0; round < 13; ++round) {
        bool ok = false;
        std::vector<std::uint8_t> rec(42);
        for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
            // The third byte is the sum of the first two modulo 256: 0xFE + 0xFF = 0x1FD, sent as
            // 0xFD. Every attempt sends the request again, since a failed reply cannot be picked
            // up halfway.
            const auto frame = Frame(0xFE, 0xFF);
            LinkWrite(env, h, frame.data(), 3);
            // The line echoes what is sent, so these 3 bytes must be taken off first or the record
            // would start 3 bytes late. They are overwritten by the next read; a disturbed echo
            // shows up there as a wrong length or sum.
            LinkRead(env, h, rec.data(), 3);
            // A good record is complete and ends in the sum of its first 41 bytes modulo 256. The
            // length is tested first, so a short read is refused whatever the buffer holds.
            ok = LinkRead(env, h, rec.data(), 42) == 42 && rec[41] == Sum(rec, 41);
        }
        ASSERT_TRUE(ok) << "read-all round " << round;
        EXPECT_EQ(rec[16], GetParam().firstReferenceHigh);
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, ShippedScenarios,
                         ::testing::Values(ShippedCase{"default.json", {305419896}, 0x3A},
                                           ShippedCase{"uncalibrated.json", {305419896}, 0xFF},
                                           ShippedCase{"two-adapters.json", {1001, 1002}, 0x3A},
                                           ShippedCase{"flaky-line.json", {305419896}, 0x3A}),
                         [](const auto& info) {
                             // Test names cannot hold dots or hyphens: two-adapters.json becomes
                             // two_adapters.
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             for (auto& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// The default exists twice, built in and as a file, and this keeps the two from drifting apart. A
// harness without text loads the built-in one. Device memory is compared byte for byte, the
// presses by number only.
TEST(ScenarioFiles, builtInDefault_isTheShippedDefaultFile)
{
    VirtualClock clock;
    SimHarness builtIn;
    LoadResult file = LoadSimulator(VORLO_SIM_SCENARIO_DIR "/default.json", clock);
    ASSERT_NE(file.driver, nullptr) << file.error;
    // The cast relies on LoadSimulator handing out a SimDriver behind the general driver pointer;
    // the harness does the same in Sim().
    auto& fromFile = static_cast<SimDriver&>(*file.driver);
    EXPECT_EQ(builtIn.Device().Memory(), fromFile.Device(0)->Memory());
    EXPECT_EQ(builtIn.Device().Setup().presses.size(), fromFile.Device(0)->Setup().presses.size());
}

} // namespace
} // namespace vorlo::sim::test
