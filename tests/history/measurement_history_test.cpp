// The measurements of a station's units in both stores: kept with their
// record, aggregated in SQL per name, and what `history --summary` makes of
// them.
#include "history/measurement_summary.h"
#include "history/sqlite_store.h"
#include "history/store_factory.h"
#include "tests/cli/cli_run.h"
#include "tests/history/pg_cluster.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>

namespace {

using namespace vorlo::history;
using vorlo::cli::testing::Has;
using vorlo::cli::testing::Lines;
using vorlo::cli::testing::TempDir;
using vorlo::cli::testing::Vorlo;
using Json = nlohmann::json;

// Stores a few hand-made units and checks the statistics that the history derives from their
// measurements. The parametrised fixture fills a fresh SQLite or PostgreSQL store for each test,
// and the tests then query it directly through the store or through the command line. A separate
// test spreads one lot over two chained SQLite files. The expected figures are worked out by hand
// from the values in the fixture, so changing a value there means recalculating them.
struct Value {
    const char* name;
    double value;
    const char* outcome;
    // An entry that gives only name, value and outcome gets the limits used for Ref1 here; the
    // noise entries override all four.
    double low = 14500, high = 15900, marginalLow = 14600, marginalHigh = 15800;
};

// Builds a record as a station unit would leave it. The outcomes are taken as given and not
// checked against the limits, so the caller has to keep value, limits and outcome consistent.
Record Unit(const std::string& uid, std::int64_t timeMs, const std::string& lot, const std::vector<Value>& values)
{
    Record r;
    r.uid = uid;
    r.timeMs = timeMs;
    r.station = "st1";
    r.user = "erika";
    r.program = "vorlo";
    r.version = "5.32";
    r.portId = 0x10001;
    r.hardwareId = 5001;
    r.operation = "station-unit";
    bool ok = true;
    auto list = Json::array();
    for (const auto& v : values) {
        // One failed measurement fails the whole unit; a marginal one leaves it passed.
        ok = ok && std::string(v.outcome) != "fail";
        list.push_back({{"name", v.name}, {"source", v.name}, {"value", v.value}, {"low", v.low}, {"high", v.high},
                        {"marginalLow", v.marginalLow}, {"marginalHigh", v.marginalHigh}, {"unit", "digits"},
                        {"outcome", v.outcome}});
    }
    r.ok = ok;
    r.errorCode = ok ? "" : "verification-failed";
    r.details = Json{{"slot", "Platz 1"}, {"lot", lot}, {"result", ok ? "pass" : "fail"},
                     {"step", ok ? "" : "measure"}, {"measurements", list}}
                    .dump();
    return r;
}

class MeasurementHistory : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // Set before any command runs, so that the command line's data folder lies inside the
        // temporary one as well.
        setenv("XDG_DATA_HOME", dir.Path("xdg").c_str(), 1);
        if (GetParam() == "postgres") {
            auto& cluster = vorlo::history::testing::SharedCluster();
            ASSERT_TRUE(cluster.error().empty()) << cluster.error();
            // Each test gets a database of its own on the shared cluster, so its counts are not
            // disturbed by records of other tests.
            location = cluster.NewDatabase();
        } else {
            location = dir.Path("line.sqlite");
        }
        // An older unit of the lot with wider limits: the summary gives the
        // newest ones.
        records = {
            Unit("u0", 1000, "M1", {{"Ref1", 15000, "pass", 14000, 16500, 14100, 16400}}),
            Unit("u1", 2000, "M1", {{"Ref1", 15100, "pass"}, {"noise", 2.5, "pass", 0, 6, 0, 5}}),
            Unit("u2", 3000, "M1", {{"Ref1", 15850, "marginal"}, {"noise", 3.25, "pass", 0, 6, 0, 5}}),
            Unit("u3", 4000, "M1", {{"Ref1", 16230, "fail"}, {"noise", 5.5, "marginal", 0, 6, 0, 5}}),
            Unit("u4", 5000, "M2", {{"Ref1", 9000, "fail"}}),
        };
        // Add returns how many records were new; in a fresh store that is all five.
        std::string error;
        ASSERT_EQ(OpenStore(ParseStoreLocation(location, error))->Add(records), records.size());
    }

    // Opens the store anew for each query, so the figures come from what was stored and not from
    // the state of an open object.
    std::vector<MeasurementStats> Summary(const Filter& filter)
    {
        std::string error;
        return OpenStore(ParseStoreLocation(location, error))->MeasurementSummary(filter);
    }

    TempDir dir;
    std::string location;
    std::vector<Record> records;
};

TEST_P(MeasurementHistory, summary_aggregatesPerNameWithTheNewestLimits_andSkipsARecordStoredTwice)
{
    // All five uids are known by now, so Add has to report 0. The counts checked below would be
    // doubled if only the measurements were stored again.
    std::string error;
    // Sent again (a backlog twice): neither the records nor their
    // measurements are there twice.
    EXPECT_EQ(OpenStore(ParseStoreLocation(location, error))->Add(records), 0u);

    Filter lot;
    lot.lot = "M1";
    const auto stats = Summary(lot);
    ASSERT_EQ(stats.size(), 2u);
    const MeasurementStats& ref1 = stats[0];
    EXPECT_EQ(ref1.name, "Ref1");
    EXPECT_EQ(ref1.unit, "digits");
    // u0 to u3 belong to M1; u4 is in M2 and is left out.
    EXPECT_EQ(ref1.n, 4);
    EXPECT_EQ(ref1.min, 15000);
    EXPECT_EQ(ref1.max, 16230);
    EXPECT_EQ(ref1.marginal, 1);
    EXPECT_EQ(ref1.failed, 1);
    // The limits come from u3, the newest unit of the lot. With those of u0 this would be 14000.
    EXPECT_EQ(ref1.low, 14500);
    EXPECT_EQ(ref1.high, 15900);
    EXPECT_EQ(ref1.marginalLow, 14600);
    EXPECT_EQ(ref1.marginalHigh, 15800);
    // By hand: mean 15545, deviations -545 -445 305 685.
    const double sd = std::sqrt((545.0 * 545 + 445.0 * 445 + 305.0 * 305 + 685.0 * 685) / 3.0);
    // (15000 + 15100 + 15850 + 16230) / 4 = 62180 / 4 = 15545.
    EXPECT_DOUBLE_EQ(ref1.Mean(), 15545.0);
    EXPECT_NEAR(*ref1.Sd(), sd, 1e-6);
    // 1400 is the width between the limits, 15900 - 14500.
    EXPECT_NEAR(*ref1.Cp(), 1400.0 / (6 * sd), 1e-9);
    // The upper limit is the nearer one: 15900 - 15545 = 355, against 1045 down to the lower
    // limit.
    EXPECT_NEAR(*ref1.Cpk(), 355.0 / (3 * sd), 1e-9);
    const MeasurementStats& noise = stats[1];
    EXPECT_EQ(noise.name, "noise");
    EXPECT_EQ(noise.n, 3);
    EXPECT_NEAR(noise.Mean(), 11.25 / 3, 1e-12);
    EXPECT_EQ(noise.marginal, 1);
    EXPECT_EQ(noise.failed, 0);

    // The other filters narrow it as they narrow the records.
    Filter failed = lot;
    // The filter picks records, not single measurements: u3 failed through Ref1, but its marginal
    // noise value is counted too, so two names remain.
    failed.failedOnly = true;
    const auto onlyFailed = Summary(failed);
    ASSERT_EQ(onlyFailed.size(), 2u);
    EXPECT_EQ(onlyFailed[0].n, 1);
    // A single value has no sample deviation, as n - 1 is 0, and so no Cpk either; both come back
    // empty instead of as a number.
    EXPECT_EQ(onlyFailed[0].Sd(), std::nullopt);
    EXPECT_EQ(onlyFailed[0].Cpk(), std::nullopt);
    Filter before = lot;
    // Keeps u0 at 1000 and u1 at 2000. The newest limits are now those of u1, again 15900.
    before.untilMs = 2500;
    EXPECT_EQ(Summary(before).at(0).n, 2);
    EXPECT_EQ(Summary(before).at(0).high, 15900);
    Filter other;
    other.lot = "M3";
    EXPECT_TRUE(Summary(other).empty());
    // Without a filter the Ref1 value of u4 in lot M2 joins the four of M1.
    EXPECT_EQ(Summary({}).at(0).n, 5);
}

TEST_P(MeasurementHistory, historySummary_showsEachMeasurementInBothLanguagesAndAsJson)
{
    const auto text = Vorlo({"--history", location, "history", "--lot", "M1", "--summary"});
    ASSERT_EQ(text.status, 0) << text.err;
    const auto lines = Lines(text.out);
    const auto at = std::find(lines.begin(), lines.end(), "Messungen:");
    ASSERT_NE(at, lines.end()) << text.out;
    // The table is the last thing printed: its title, the column heads and one row each for Ref1
    // and noise.
    ASSERT_EQ(lines.end() - at, 4) << text.out;
    EXPECT_TRUE(Has(at[1], "Name") && Has(at[1], "Mittel") && Has(at[1], "Cpk") && Has(at[1], "grenzwertig") &&
                Has(at[1], "außerhalb") && Has(at[1], "Einheit"))
        << at[1];
    // n, min, mean, sd, max, Cpk, Cp, marginal, failed, unit.
    EXPECT_TRUE(Has(at[2], "Ref1  4 15000 15545,00 593,66 16230 0,20 0,39           1         1 digits"))
        << at[2];
    // The values 2.5, 3.25 and 5.5 have mean 3.75 and deviation 1.56. Cpk is (6 - 3.75) / (3 *
    // 1.56) = 0.48 and Cp is 6 / (6 * 1.56) = 0.64.
    EXPECT_TRUE(Has(at[3], "noise 3  2,50     3,75   1,56  5,50 0,48 0,64           1         0 digits")) << at[3];

    const auto english = Vorlo({"--lang", "en", "--history", location, "history", "--lot", "M1", "--summary"});
    EXPECT_TRUE(Has(english.out, "Measurements:")) << english.out;
    EXPECT_TRUE(Has(english.out, "marginal")) << english.out;
    EXPECT_TRUE(Has(english.out, "Mean")) << english.out;

    const auto json = Vorlo({"--history", location, "history", "--lot", "M1", "--summary", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto m = Json::parse(json.out)["measurements"];
    ASSERT_EQ(m.size(), 2u) << json.out;
    EXPECT_EQ(m[0]["name"], "Ref1");
    EXPECT_EQ(m[0]["n"], 4);
    EXPECT_EQ(m[0]["low"], 14500.0);
    EXPECT_EQ(m[0]["failed"], 1);
    EXPECT_NEAR(m[0]["cpk"].get<double>(), 355.0 / (3 * 593.6606), 1e-6);
    // The noise limits are 0 and 6, so the width in the numerator is 6.
    EXPECT_EQ(m[1]["cp"], 6.0 / (6 * m[1]["sd"].get<double>()));
}

// A station's history that went on in a second file: one set of figures.
TEST(MeasurementChain, theFilesOfAChainAreSummedUpAsOne_theNewestLimitsWin)
{
    TempDir dir;
    const std::string first = dir.Path("station.sqlite");
    // The store is a temporary that is gone at the end of the statement, so each file has been
    // written and let go before the chain is opened for reading.
    SqliteStore(ChainFile(first, 0)).Add({Unit("c1", 1000, "M1", {{"Ref1", 15000, "pass", 14000, 16500, 14100, 16400}}),
                                          Unit("c2", 2000, "M1", {{"Ref1", 15200, "pass", 14000, 16500, 14100, 16400}})});
    SqliteStore(ChainFile(first, 1)).Add({Unit("c3", 3000, "M1", {{"Ref1", 15900, "marginal"}})});
    Filter lot;
    lot.lot = "M1";
    const auto stats = OpenChainForReading(first)->MeasurementSummary(lot);
    ASSERT_EQ(stats.size(), 1u);
    // Two values from the first file and one from the second. The minimum lies in one file and the
    // maximum in the other, so neither file alone could give these results.
    EXPECT_EQ(stats[0].n, 3);
    EXPECT_EQ(stats[0].min, 15000);
    EXPECT_EQ(stats[0].max, 15900);
    // 46100 / 3, from 15000, 15200 and 15900. The deviation has to be taken around this common
    // mean; averaging the deviations of the two files would give something else.
    EXPECT_NEAR(stats[0].Mean(), 15366.666666666666, 1e-9);
    EXPECT_NEAR(*stats[0].Sd(), std::sqrt((366.666666666666 * 366.666666666666 + 166.666666666666 * 166.666666666666 +
                                           533.333333333333 * 533.333333333333) /
                                          2),
                1e-6);
    EXPECT_EQ(stats[0].marginal, 1);
    // The limit of c3 in the second file, not the 16500 of the older units in the first.
    EXPECT_EQ(stats[0].high, 15900);
}

// Runs every TEST_P above once per store. The fixture compares the parameter with "postgres" and
// takes anything else as SQLite.
INSTANTIATE_TEST_SUITE_P(Stores, MeasurementHistory, ::testing::Values("sqlite", "postgres"));

} // namespace
