// The measured shift end to end, as a line runs it: the station measures
// every unit of the shift, the stream and the records carry each value with
// its limits and outcome, and the summary's capability is what the recorded
// values give by hand.
#include "tests/cli/cli_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

using vorlo::cli::testing::Has;
using vorlo::cli::testing::TempDir;
using vorlo::cli::testing::Vorlo;
using Json = nlohmann::json;

// Runs one simulated station lot through the command line and checks it in three passes that build
// on each other. The JSON stream of the run fills a map of finished units, the history records are
// then compared with that map, and the values taken from the records are the basis for recomputing
// the summary's statistics. All three commands share one history file in a temporary folder, so
// the station run has to come first.
const std::string kScenarios = VORLO_SCENARIO_DIR;

TEST(MeasuredShift, everyUnitsMeasurementsInStreamAndRecord_failuresNameTheirMeasurement_summaryCpkAsByHand)
{
    // The folder holds both the history file and the data home, so the run neither reads nor
    // changes the history of whoever starts the test.
    TempDir dir;
    setenv("XDG_DATA_HOME", dir.Path("xdg").c_str(), 1);
    const std::string history = dir.Path("line.sqlite");
    const auto run = Vorlo({"--history", history, "--sim=" + kScenarios + "/station-measured.json", "--virtual-time",
                            "--json", "station", kScenarios + "/station-measured.ini", "--lot", "M1", "--units", "64"});
    // Units failed: the station says so in its status.
    EXPECT_EQ(run.status, 1) << run.err;

    std::map<std::string, Json> finished; // by slot and unit
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // With exceptions switched off, a line that is not JSON parses to a discarded value, fails
        // is_object() and is skipped.
        const Json e = Json::parse(line, nullptr, false);
        if (e.is_object() && e.value("event", "") == "unit-finished")
            finished[e["slot"].get<std::string>() + "/" + std::to_string(e["unit"].get<int>())] = e;
    }
    // A unit reported twice under the same slot would overwrite its own entry, so this also shows
    // that 64 distinct units finished.
    ASSERT_EQ(finished.size(), 64u) << run.out.substr(0, 2000);

    int measured = 0, marginal = 0;
    std::vector<std::string> measureFailures;
    std::vector<int> contactFailures;
    for (const auto& [key, e] : finished) {
        // A unit that failed at the final read was never measured: its event has no measurements
        // at all, so it is checked here and kept out of the loop below.
        if (e["result"] == "fail" && e["step"] == "final-read") {
            EXPECT_EQ(e["slot"], "Platz 3") << key;
            EXPECT_EQ(e["error"]["code"], "no-answer") << key;
            EXPECT_FALSE(e.contains("measurements")) << key;
            // The map is ordered by its text key. All these units share one slot and have
            // two-digit numbers, so they arrive in numeric order and can be compared with a fixed
            // list.
            contactFailures.push_back(e["unit"]);
            continue;
        }
        ASSERT_TRUE(e.contains("measurements")) << e.dump();
        ASSERT_EQ(e["measurements"].size(), 6u) << key;
        ++measured;
        bool anyFailed = false;
        for (const auto& m : e["measurements"]) {
            ASSERT_TRUE(m["value"].is_number()) << m.dump();
            const double v = m["value"];
            // The limits themselves still pass: with a high limit of 15900, a value of 15900 is
            // inside and 15901 is outside. A limit that is null takes no part.
            const bool outside = (m["low"].is_number() && v < m["low"].get<double>()) ||
                                 (m["high"].is_number() && v > m["high"].get<double>());
            const bool inBand = (m["marginalLow"].is_number() && v < m["marginalLow"].get<double>()) ||
                                (m["marginalHigh"].is_number() && v > m["marginalHigh"].get<double>());
            // A value beyond its limit normally lies beyond the marginal limit too, so "fail" has
            // to be decided first.
            EXPECT_EQ(m["outcome"], outside ? "fail" : inBand ? "marginal" : "pass") << m.dump();
            anyFailed = anyFailed || outside;
            marginal += m["outcome"] == "marginal" ? 1 : 0;
        }
        EXPECT_EQ(e["result"], anyFailed ? "fail" : "pass") << key;
        if (anyFailed) {
            EXPECT_EQ(e["step"], "measure");
            EXPECT_EQ(e["error"]["code"], "verification-failed");
            measureFailures.push_back(e["error"]["message"]);
        }
    }
    // 64 units less the three with contact failures.
    EXPECT_EQ(measured, 61);
    EXPECT_GE(marginal, 3);
    // Fixture 3's contacts: three in a row, the same code.
    EXPECT_EQ(contactFailures, (std::vector<int>{35, 43, 51}));
    // The drifted unit and the noisy one, each named by what failed.
    ASSERT_EQ(measureFailures.size(), 2u);
    // The failures were collected in slot order, which says nothing about their cause. Sorted by
    // text, "Noise" comes before "Ref1", which fixes the two indexes used below.
    std::sort(measureFailures.begin(), measureFailures.end());
    EXPECT_EQ(measureFailures[0].rfind("Noise = ", 0), 0u) << measureFailures[0];
    EXPECT_TRUE(Has(measureFailures[0], " digits, erlaubt bis 25")) << measureFailures[0];
    // 16389 lies above the upper limit of 15900. The prefix stops after "RestOffset = ", so the
    // value of that second failed measurement is left open.
    EXPECT_EQ(measureFailures[1].rfind("Ref1 = 16389 digits, erlaubt 14500 bis 15900; RestOffset = ", 0), 0u)
        << measureFailures[1];

    // The records hold the same values as the stream, the failed units' too.
    const auto records = Vorlo({"--history", history, "history", "--lot", "M1", "--operation", "station-unit", "--all",
                                "--json"});
    ASSERT_EQ(records.status, 0) << records.err;
    std::map<std::string, std::vector<double>> values;
    int compared = 0;
    const Json listed = Json::parse(records.out);
    for (const auto& r : listed["records"]) {
        const Json& d = r["details"];
        const std::string key = d["slot"].get<std::string>() + "/" + std::to_string(d["unit"].get<int>());
        // Without this check, operator[] below would quietly add an empty event for a record that
        // has no counterpart in the stream.
        ASSERT_TRUE(finished.count(key)) << key;
        const Json& event = finished[key];
        if (!event.contains("measurements")) {
            // An unmeasured unit differs in form between the two: the stream omits the key, the
            // record keeps an empty array.
            EXPECT_EQ(d["measurements"], Json::array()) << key;
            continue;
        }
        EXPECT_EQ(d["measurements"], event["measurements"]) << key;
        ++compared;
        for (const auto& m : d["measurements"]) values[m["name"]].push_back(m["value"]);
    }
    EXPECT_EQ(compared, 61);

    // The summary's figures from the values recorded, worked out here.
    const auto summary = Vorlo({"--history", history, "history", "--lot", "M1", "--summary", "--json"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    const Json measurements = Json::parse(summary.out)["measurements"];
    ASSERT_EQ(measurements.size(), 6u);
    for (const auto& s : measurements) {
        SCOPED_TRACE(s["name"].get<std::string>());
        const auto& v = values[s["name"]];
        ASSERT_EQ(s["n"], v.size());
        double sum = 0;
        for (double x : v) sum += x;
        const double mean = sum / v.size();
        double squares = 0;
        for (double x : v) squares += (x - mean) * (x - mean);
        // The sample standard deviation, divided by n - 1.
        const double sd = std::sqrt(squares / (v.size() - 1));
        EXPECT_NEAR(s["mean"].get<double>(), mean, 1e-9);
        EXPECT_NEAR(s["sd"].get<double>(), sd, 1e-6 * sd);
        const bool low = s["low"].is_number(), high = s["high"].is_number();
        // Starting from infinity lets a missing limit drop out, so the result is the distance to
        // the nearer existing limit in units of three standard deviations.
        double cpk = INFINITY;
        if (high) cpk = std::min(cpk, (s["high"].get<double>() - mean) / (3 * sd));
        if (low) cpk = std::min(cpk, (mean - s["low"].get<double>()) / (3 * sd));
        EXPECT_NEAR(s["cpk"].get<double>(), cpk, 1e-6);
        // Cp compares the width between both limits with the spread, so a measurement with only
        // one limit has to report null.
        if (low && high) EXPECT_NEAR(s["cp"].get<double>(), (s["high"].get<double>() - s["low"].get<double>()) / (6 * sd), 1e-6);
        else EXPECT_TRUE(s["cp"].is_null());
    }
    EXPECT_EQ(measurements[1]["name"], "Ref1");
    // The one failure is the drifted unit whose message was checked above.
    EXPECT_EQ(measurements[1]["failed"], 1);
}

} // namespace
