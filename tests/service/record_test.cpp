/*
 * Checks what reading the calibration record and asking for the version mapping leave in the log,
 * and which frames and pauses they cause. The keys given to ServiceDevice set the simulated memory
 * and faults, then the function under test runs once on the open link. A line logged beforehand
 * shows whether the call clears the log.
 */
#include "service/calibration_record.h"
#include "service/version_mapping.h"
#include "service_fixture.h"

namespace vorlo {
namespace {

using testing::ServiceDevice;

TEST(CalibrationRecord, linesForTheDeviceHistories)
{
    // An erased date cell (255) counts as not calibrated, even with a calibration count of 1. A
    // date cell that cannot be read gives the "keine Abgleichdaten..." line instead and drops the
    // tester line too. A failed tester byte leaves the date in place, and unreadable counts are
    // left out without a message.
    const struct {
        const char* name;
        std::string keys;
        std::vector<std::string> lines;
    } cases[] = {
        {"stamped", R"("tester":"ABK","firstCalibration":{"day":5,"month":3,"year":2024},"calibrationCount":2,"updateCount":1)",
         {"Erstmalig kalibriert am 5.03.24", "Prüfer: ABK", "Kalibrierungen: 2", "Update: 1"}},
        {"never calibrated", R"("calibrationCount":0,"updateCount":3)",
         {"Nicht kalibriert!", "Kalibrierungen: 0", "Update: 3"}},
        {"one date cell erased", R"("eeprom":{"0xF0":24,"0xF1":3,"0xF2":255},"calibrationCount":1,"updateCount":0)",
         {"Nicht kalibriert!", "Kalibrierungen: 1", "Update: 0"}},
        {"month unreadable",
         R"("firstCalibration":{"day":24,"month":3,"year":2025},"tester":"ABC","calibrationCount":1,"updateCount":0,)"
         R"("faults":[{"kind":"differentCopies","on":"readByte","address":"0xF1"}])",
         {"keine Abgleichdaten...", "Kalibrierungen: 1", "Update: 0"}},
        {"tester byte unreadable",
         R"("firstCalibration":{"day":24,"month":3,"year":2025},"tester":"ABC","calibrationCount":1,"updateCount":0,)"
         R"("faults":[{"kind":"noReply","on":"readByte","address":"0xE7"}])",
         {"Erstmalig kalibriert am 24.03.25", "keine Abgleichdaten...", "Kalibrierungen: 1", "Update: 0"}},
        {"counts unreadable",
         R"("firstCalibration":{"day":24,"month":3,"year":2025},"tester":"AB","calibrationCount":1,"updateCount":0,)"
         R"("faults":[{"kind":"noReply","on":"readByte","address":"0xFE"},{"kind":"wrongSum","on":"readByte","address":"0xFF"}])",
         {"Erstmalig kalibriert am 24.03.25", "Prüfer: AB"}},
    };
    for (const auto& c : cases) {
        ServiceDevice d(c.keys);
        // None of the expected logs holds this line, so the read has to clear the log before it
        // writes.
        d.w.log.Line("old line");
        ReadCalibrationRecord(*d.w.env, d.h);
        EXPECT_EQ(d.w.log.lines, c.lines) << c.name;
    }
}

TEST(CalibrationRecord, readsDateThenTesterThenCountsEachWithItsPause)
{
    ServiceDevice d(R"("tester":"ABK","firstCalibration":{"day":5,"month":3,"year":2024})");
    ReadCalibrationRecord(*d.w.env, d.h);
    // Three date cells, three tester letters and two counts. The last byte of a frame is the sum
    // of the first two modulo 256: 0xF0 + 0xFE = 0x1EE gives EE.
    EXPECT_EQ(d.Sent(), (std::vector<std::string>{"F0 FE EE", "F1 FE EF", "F2 FE F0", "E6 FE E4", "E7 FE E5",
                                                  "E8 FE E6", "FE FE FC", "FF FE FD"}));
    // Eight reads and eight pauses, so the last read is followed or preceded by one like the
    // others.
    int pauses = 0;
    for (const auto& e : d.Events()) pauses += e == "pause 250";
    EXPECT_EQ(pauses, 8);
}

TEST(VersionMapping, answersAndTheirLines)
{
    // A valid answer replaces the log, even when the manager version is wrong. A failed one keeps
    // the old line and adds a rule of 71 dashes and the message.
    const struct {
        const char* name;
        std::string keys;
        VersionOutcome outcome;
        std::vector<std::string> lines;
    } cases[] = {
        {"53", R"("firmwareVersion":53,"hardwareId":5001,"requiredManagerVersion":53)", VersionOutcome::Compatible,
         {"Gerät V5.3", "ID:5001", "Manager-Software V5.32 ist kompatibel"}},
        {"52", R"("firmwareVersion":47,"hardwareId":5000,"requiredManagerVersion":52)", VersionOutcome::WrongManager,
         {"Gerät V4.7", "ID:5000", "Falsche Manager-Software Version, benötige V5.2x !!!"}},
        {"wrong sum", R"("faults":[{"kind":"wrongSum","on":"readVersion"}])", VersionOutcome::WrongSum,
         {"old line", std::string(71, '-'), "FEHLER IN DER DATENÜBERTRAGUNG !!!"}},
        {"no answer", R"("faults":[{"kind":"shortReply","on":"readVersion","length":4}])", VersionOutcome::NoAnswer,
         {"old line", std::string(71, '-'), "Keine oder falsche Antwort vom Gerät !!!"}},
    };
    for (const auto& c : cases) {
        ServiceDevice d(c.keys);
        d.w.log.Line("old line");
        const auto m = ReadVersionMapping(*d.w.env, d.h);
        EXPECT_EQ(m.outcome, c.outcome) << c.name;
        EXPECT_EQ(d.w.log.lines, c.lines) << c.name;
        // One frame in all four cases: a wrong sum or a short reply does not lead to a second
        // request.
        EXPECT_EQ(d.Sent(), std::vector<std::string>{"02 FF 01"}) << c.name;
    }
}

} // namespace
} // namespace vorlo
