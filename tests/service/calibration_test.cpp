/*
 * Runs RunCalibration against a simulated device and checks the frames sent, the EEPROM cells, the
 * log and the pauses. The sequence reads all, teaches the slow, medium and fast reference,
 * restores the earlier speed, confirms it with a second read-all and, on a device without a
 * calibration date, stamps date and tester mark. Some failures end it part-way, so the tests also
 * look at the state the device is left in. Hooks supply the read-all, the link handle and the
 * date, which keeps the date fixed.
 */
#include "service/calibration.h"
#include "service_fixture.h"

#include <algorithm>

namespace vorlo {
namespace {

using testing::ServiceDevice;

// Sixteen values for addresses 0 to 15. The last one is the reaction speed: 0 fast, 1 medium, 2
// slow.
constexpr const char* kSettingsMedium = R"("settings":[0,1,244,4,8,16,194,197,1,2,2,2,50,127,0,1])";
// With the first calibration date already set, the sequence must leave date and tester mark alone.
// Both strings are JSON members without braces and are joined with a comma.
constexpr const char* kCalibrated =
    R"("references":[15003,15198,15402],"tester":"XYZ","firstCalibration":{"day":12,"month":5,"year":2023})";

CalibrationResult Calibrate(ServiceDevice& d, const TesterMark& tester = {'A', 'B', 'C'})
{
    CalibrationHooks hooks;
    // The lambdas refer to d, which outlives them because the calibration ends within this call.
    hooks.readAll = [&] { return d.ReadAll(); };
    hooks.ensureLink = [&] { return d.h; };
    hooks.today = [] { return CalendarDate{24, 3, 2025}; };
    return RunCalibration(*d.w.env, hooks, tester);
}

// The speeds written to address 15, in order.
std::vector<std::string> SpeedWrites(const ServiceDevice& d)
{
    std::vector<std::string> w;
    for (const auto& f : d.Sent())
        if (f.size() == 8 && f.substr(3, 2) == "0F") w.push_back(f);
    return w;
}

TEST(Calibration, mediumDevice_teachesSlowMediumFastThenRestoresAndStampsTheFirstDate)
{
    ServiceDevice d(kSettingsMedium);
    const auto r = Calibrate(d);
    EXPECT_EQ(r.end, CalibrationEnd::Done);
    // Slow, medium and fast are set for teaching, and the fourth write brings back the medium
    // speed the device started with.
    EXPECT_EQ(SpeedWrites(d), (std::vector<std::string>{"02 0F 11", "01 0F 10", "00 0F 0F", "01 0F 10"}));
    // F0 FE EE reads the day of the first calibration, and its value decides whether the six stamp
    // writes follow. The date 24.3.2025 goes out as 18, 03 and 19 in hex to F0, F1 and F2, and the
    // mark ABC as 41, 42 and 43 to E6, E7 and E8.
    const auto sent = d.Sent();
    // Teach after each speed switch, read-alls before and after, the date read last.
    const std::vector<std::string> order = {"FE FF FD", "02 0F 11", "FC FF FB", "01 0F 10", "FC FF FB",
                                            "00 0F 0F", "FC FF FB", "01 0F 10", "FE FF FD", "F0 FE EE",
                                            "18 F0 08", "03 F1 F4", "19 F2 0B", "41 E6 27", "42 E7 29",
                                            "43 E8 2B"};
    EXPECT_EQ(sent, order);
    EXPECT_EQ(d.Eeprom(0xF0), 24);
    EXPECT_EQ(d.Eeprom(0xF1), 3);
    EXPECT_EQ(d.Eeprom(0xF2), 25);
    EXPECT_EQ(d.Eeprom(0xE6), 'A');
    EXPECT_EQ(d.Eeprom(0xE8), 'C');
    EXPECT_EQ(d.Eeprom(15), 1);
    EXPECT_TRUE(r.stamped);
    // References are indexed by speed, so they fill from [2] to [0] while the log starts with
    // slow. The assert has to come first, as the expected lines below dereference all three.
    ASSERT_TRUE(r.references[0] && r.references[1] && r.references[2]);
    EXPECT_EQ(d.w.log.lines,
              (std::vector<std::string>{
                  "Referenz für Reaktion [langsam]...",
                  "Abgleich Reaktion [langsam] OK: [ " + std::to_string(*r.references[2]) + " ]",
                  "Referenz für Reaktion [normal]...",
                  "Abgleich Reaktion [normal] OK: [ " + std::to_string(*r.references[1]) + " ]",
                  "Referenz für Reaktion [schnell]...",
                  "Abgleich Reaktion [schnell] OK: [ " + std::to_string(*r.references[0]) + " ]",
                  "bisherige Reaktion wieder herstellen...", "OK", "Datum geschrieben...",
                  "Prüferkennung geschrieben..."}));
}

TEST(Calibration, stampBytesFollowTheDateAndTheEdits)
{
    // The year is stored in one byte as its distance from 2000, so 2000 gives 0 and 2255 gives
    // 255, the highest that fits. Unused places of the tester mark are written as 0.
    const struct {
        CalendarDate date;
        TesterMark tester;
        std::array<int, 6> cells; // F0 F1 F2 E6 E7 E8
    } cases[] = {
        {{24, 3, 2025}, {'A', 'B', 'C'}, {24, 3, 25, 'A', 'B', 'C'}},
        {{1, 12, 2000}, {0, 0, 0}, {1, 12, 0, 0, 0, 0}},
        {{31, 1, 2255}, {'Q', 0, 0}, {31, 1, 255, 'Q', 0, 0}},
    };
    for (const auto& c : cases) {
        ServiceDevice d(kSettingsMedium);
        // Calibrate always reports the same day, so these cases need their own hooks.
        CalibrationHooks hooks;
        hooks.readAll = [&] { return d.ReadAll(); };
        hooks.ensureLink = [&] { return d.h; };
        hooks.today = [&] { return c.date; };
        EXPECT_TRUE(RunCalibration(*d.w.env, hooks, c.tester).stamped);
        const int addresses[6] = {0xF0, 0xF1, 0xF2, 0xE6, 0xE7, 0xE8};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(d.Eeprom(addresses[i]), c.cells[static_cast<size_t>(i)]) << i;
    }
}

TEST(Calibration, faultsEndTheSequenceWhereTheyShould)
{
    // nth picks the step that fails. The third teach is the fast one, and the fourth write to
    // address 15 is the restore. Read-all 1 opens the sequence, so [2,3,4] uses up all three
    // attempts of the second one. A date byte whose two copies differ cannot be judged, so nothing
    // is stamped although the run ends as Done.
    const struct {
        const char* name;
        std::string keys;
        CalibrationEnd end;
        bool stamped;
        int speedAfter;
        std::vector<std::string> lastLines;
    } cases[] = {
        {"already calibrated", std::string(kSettingsMedium) + "," + kCalibrated, CalibrationEnd::Done, false, 1,
         {"bisherige Reaktion wieder herstellen...", "OK"}},
        {"unreadable date byte",
         std::string(kSettingsMedium) + R"(,"faults":[{"kind":"differentCopies","on":"readByte","address":"0xF0"}])",
         CalibrationEnd::Done, false, 1, {"bisherige Reaktion wieder herstellen...", "OK"}},
        {"fast measurement fails",
         std::string(kSettingsMedium) + R"(,"faults":[{"kind":"noReply","on":"teachReference","nth":3}])",
         CalibrationEnd::FastMeasurementFailed, false, 0, {"Referenz für Reaktion [schnell]..."}},
        {"device keeps another speed",
         std::string(kSettingsMedium) + R"(,"faults":[{"kind":"ignoreWrite","on":"writeByte","address":15,"nth":4}])",
         CalibrationEnd::RestoreMismatch, false, 0,
         {"bisherige Reaktion wieder herstellen...", "Fehler beim Wiederherstellen der Reaktionsgeschwindigkeit!"}},
        {"second read-all fails",
         std::string(kSettingsMedium) + R"(,"faults":[{"kind":"noReply","on":"readAll","nth":[2,3,4]}])",
         CalibrationEnd::RestoreReadFailed, false, 1,
         {std::string(71, '-'), "Keine oder falsche Antwort vom Gerät !!!"}},
    };
    for (const auto& c : cases) {
        ServiceDevice d(c.keys);
        const auto r = Calibrate(d);
        EXPECT_EQ(r.end, c.end) << c.name;
        EXPECT_EQ(r.stamped, c.stamped) << c.name;
        // After a failed fast measurement the device stays at speed 0, since the sequence ends
        // before the restore. When the restoring write is ignored, it stays at 0 as well.
        EXPECT_EQ(d.Eeprom(15), c.speedAfter) << c.name;
        // The comparison below walks both lists from the end over the length of lastLines, so the
        // log must have at least that many lines.
        ASSERT_GE(d.w.log.lines.size(), c.lastLines.size()) << c.name;
        EXPECT_TRUE(std::equal(c.lastLines.rbegin(), c.lastLines.rend(), d.w.log.lines.rbegin())) << c.name;
        if (!c.stamped) {
            // 24 is the day Calibrate would stamp; the calibrated device holds 12.
            EXPECT_NE(d.Eeprom(0xF0), 24) << c.name << ": no date written";
        }
    }
}

TEST(Calibration, wrongSumOnSlowOnly_goesOnAndRestores)
{
    // Unlike the failed fast measurement above, a bad slow answer does not end the run: its
    // reference stays empty and the other two speeds are still taught.
    ServiceDevice d(std::string(kSettingsMedium) + R"(,"faults":[{"kind":"wrongSum","on":"teachReference","nth":1}])");
    const auto r = Calibrate(d);
    EXPECT_EQ(r.end, CalibrationEnd::Done);
    EXPECT_FALSE(r.references[2]);
    const auto& lines = d.w.log.lines;
    // All three speeds are announced, but slow gets no result line, which leaves two of those.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Referenz für Reaktion", 0) == 0; }),
              3);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Abgleich Reaktion", 0) == 0; }),
              2);
    // lines[0] announces slow; a success would have put its result at lines[1].
    EXPECT_EQ(lines[1], "Referenz für Reaktion [normal]...") << "no success line for slow";
    EXPECT_EQ(d.Eeprom(15), 1);
}

TEST(Calibration, firstReadAllFails_sendsNothingElse)
{
    ServiceDevice d(std::string(kSettingsMedium) + R"(,"faults":[{"kind":"noReply","on":"readAll"}])");
    const auto r = Calibrate(d);
    EXPECT_EQ(r.end, CalibrationEnd::FirstReadFailed);
    // The retries of the read-all may repeat its frame, but no speed change, teach or stamp may
    // follow a failed first read.
    for (const auto& f : d.Sent()) EXPECT_EQ(f, "FE FF FD");
    EXPECT_EQ(d.w.log.lines.back(), "Keine oder falsche Antwort vom Gerät !!!");
}

TEST(Calibration, fixedWaitsAddUpToTheStatedTotals)
{
    // Stamping a device for the first time adds 1500 ms of waiting.
    EXPECT_DOUBLE_EQ(CalibrationPauseMs(false), 2650.0);
    EXPECT_DOUBLE_EQ(CalibrationPauseMs(true), 4150.0);
    for (const bool firstTime : {true, false}) {
        ServiceDevice d(std::string(kSettingsMedium) + (firstTime ? "" : std::string(",") + kCalibrated));
        const double start = d.w.clock.NowMs();
        Calibrate(d);
        // Adds up the traced pauses; "pause 500" gives 500 from character 6 on. With the untraced
        // 300 ms, the trace has to hold 3850 ms for the first time and 2350 ms otherwise.
        double pauses = 0;
        for (const auto& e : d.Events())
            if (e.rfind("pause ", 0) == 0) pauses += std::stod(e.substr(6));
        // The 300 ms after the first read-all is taken before the link is known.
        EXPECT_DOUBLE_EQ(pauses + 300.0, CalibrationPauseMs(firstTime)) << firstTime;
        // The bytes on the line take virtual time too, so the whole run lasts longer than its
        // pauses.
        EXPECT_GT(d.w.clock.NowMs() - start, CalibrationPauseMs(firstTime));
    }
}

} // namespace
} // namespace vorlo
