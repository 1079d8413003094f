// The report's figures from records made by hand: counts, yields, the
// Pareto, capability, histograms, and how numbers read in each language.
#include "report/html_report.h"
#include "report/local_text.h"
#include "report/report_collect.h"
#include "tests/report/measured_lot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <numeric>
#include <sstream>

namespace vorlo::report {
namespace {

// Checks the figures of a lot report against values worked out by hand or summed a second way.
// Records are made here or by MeasuredLot, and Collect turns them into a LotReport, whose counts,
// yields, groups and histogram the tests compare. Capability and number formats need no records
// and are tested from tables of cases. The last test writes a page from one record and searches
// its HTML.
history::Record Unit(const std::string& slot, const std::string& result, const std::string& step,
                     const std::string& code, std::int64_t timeMs, nlohmann::json extra = nlohmann::json::object())
{
    history::Record r;
    r.uid = history::NewRecordUid();
    r.timeMs = timeMs;
    r.station = "st1";
    r.user = "Anna";
    r.operation = "station-unit";
    // The last character picks the port, so the slot must not be empty: back() on an empty string
    // is undefined.
    r.portId = 0x10000u + static_cast<unsigned>(slot.back()); // P1 at 0x10031, ...
    r.ok = result == "pass";
    r.errorCode = code;
    r.message = step + ": " + code;
    nlohmann::json d = {{"recipe", "R"}, {"recipeSha256", "abcdef0123456789"}, {"slot", slot}, {"lot", "L"},
                        {"result", result}, {"step", step}};
    // Merged last, so that an extra field replaces a base field of the same name. It must be a
    // JSON object, as update() throws on other types; hence the empty object as default and not
    // null.
    d.update(extra);
    r.details = d.dump();
    return r;
}

// A record from which ReadUnit gives nothing is skipped without a failure, so a wrong unit count
// in a test can also mean a record that was not read.
LotReport Collect(const std::vector<history::Record>& records)
{
    ReportCollector c;
    for (const auto& r : records)
        if (const auto u = ReadUnit(r)) c.Add(*u);
    return c.Finish();
}

TEST(ReportFigures, countsYieldsAndTheParetoFollowTheUnits_retestsLeaveTheFirstPassYield)
{
    const std::vector<history::Record> records = {
        Unit("P1", "pass", "", "", 1000),
        Unit("P1", "fail", "settings", "verification-failed", 2000),
        Unit("P2", "pass", "", "", 3000, {{"retest", true}}), // the unit above, again
        Unit("P2", "fail", "firmware", "no-answer", 4000),
        Unit("P2", "fail", "settings", "verification-failed", 5000),
        Unit("P3", "error", "connect", "not-found", 6000),
        Unit("P3", "aborted", "firmware", "no-answer", 7000),
        Unit("P3", "pass", "", "", 8000),
    };
    const LotReport rep = Collect(records);
    EXPECT_EQ(rep.units, 8);
    EXPECT_EQ(rep.passed, 3);
    EXPECT_EQ(rep.failed, 3);
    EXPECT_EQ(rep.errors, 1);
    EXPECT_EQ(rep.aborted, 1);
    // Both are optionals, so the test stops here rather than dereference an empty one.
    ASSERT_TRUE(rep.finalYield && rep.firstPassYield);
    // Five units had a verdict at their first test, two passed; the retest
    // that passed was one of the three that failed (it has no label to say
    // which), so three passed in the end.
    EXPECT_DOUBLE_EQ(*rep.firstPassYield, 40.0);
    // 3 passes over 5 first verdicts make 60. The error and the aborted unit are not among the 5,
    // and the retest adds a pass without adding a unit.
    EXPECT_DOUBLE_EQ(*rep.finalYield, 60.0);
    EXPECT_EQ(rep.retests, 1);
    ASSERT_EQ(rep.failures.size(), 3u);
    // Two each: a tie goes in the order the station runs its steps; the
    // aborted unit counts with the failed one of its step and code.
    EXPECT_EQ(rep.failures[0].step, "firmware");
    EXPECT_EQ(rep.failures[0].count, 2);
    // Both units of this group carry the same message, so the check holds whichever of them the
    // example comes from.
    EXPECT_EQ(rep.failures[0].example, "firmware: no-answer");
    EXPECT_EQ(rep.failures[1].step, "settings");
    EXPECT_EQ(rep.failures[1].count, 2);
    EXPECT_EQ(rep.failures[2].step, "connect");
    EXPECT_EQ(rep.failures[2].count, 1);
    ASSERT_EQ(rep.slotRows.size(), 3u);
    EXPECT_EQ(rep.slotRows[1].slot, "P2");
    // A retest counts as a unit of its slot: P2 has those at 3000, 4000 and 5000.
    EXPECT_EQ(rep.slotRows[1].units, 3);
    EXPECT_EQ(rep.firstMs, 1000);
    EXPECT_EQ(rep.lastMs, 8000);
    EXPECT_EQ(rep.unitList.size(), 8u);
    EXPECT_FALSE(rep.hourly);
}

TEST(ReportFigures, capabilityFromMeanSpreadAndLimits)
{
    struct Case {
        double mean, sd;
        std::optional<double> low, high;
        std::optional<double> cp, cpk;
    };
    // Cp is the width between the limits over six spreads, (16 - 4) / 6 = 2, wherever the mean
    // lies. Cpk takes the nearer limit over three: for a mean of 12 that is (16 - 12) / 3 = 4/3
    // and not (12 - 4) / 3, and for 17 it is (16 - 17) / 3 = -1/3.
    const Case cases[] = {
        {10, 1, 4, 16, 2.0, 2.0},            // centred
        {12, 1, 4, 16, 2.0, 4.0 / 3.0},      // off centre: the nearer limit counts
        {10, 1, std::nullopt, 13, std::nullopt, 1.0}, // one side only: no Cp
        {10, 1, 7, std::nullopt, std::nullopt, 1.0},
        {10, 0, 4, 16, std::nullopt, std::nullopt}, // no spread, nothing to tell
        {17, 1, 4, 16, 2.0, -1.0 / 3.0},     // outside: a negative Cpk
    };
    for (const auto& c : cases) {
        const Capability got = CapabilityOf(c.mean, c.sd, c.low, c.high);
        ASSERT_EQ(got.cp.has_value(), c.cp.has_value()) << c.mean;
        ASSERT_EQ(got.cpk.has_value(), c.cpk.has_value()) << c.mean;
        if (c.cp) {
            EXPECT_NEAR(*got.cp, *c.cp, 1e-12);
        }
        if (c.cpk) {
            EXPECT_NEAR(*got.cpk, *c.cpk, 1e-12);
        }
    }
}

TEST(ReportFigures, measurementsGiveStatisticsAHistogramOverTheLimitsAndHourlyBuckets)
{
    const auto records = testing::MeasuredLot("M1", "st1", 400, 1767225600000, 7);
    const LotReport rep = Collect(records);
    ASSERT_EQ(rep.measurements.size(), 2u);
    const auto& m = rep.measurements[0];
    EXPECT_EQ(m.name, "Schaltschwelle");
    // The values themselves, summed here the plain way.
    std::vector<double> values;
    std::int64_t marginal = 0, failed = 0;
    for (const auto& r : records) {
        const auto d = nlohmann::json::parse(r.details);
        // Units without measurements are left out here too, so m.n is compared with the number of
        // values and not with the number of units.
        if (!d.contains("measurements")) continue;
        const auto& x = d["measurements"][0];
        values.push_back(x["value"]);
        marginal += x["outcome"] == "marginal";
        failed += x["outcome"] == "fail";
    }
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    double ss = 0;
    for (double v : values) ss += (v - mean) * (v - mean);
    // Divided by n - 1, the spread of a sample; dividing by n would miss the tolerance below.
    const double sd = std::sqrt(ss / static_cast<double>(values.size() - 1));
    EXPECT_EQ(m.n, static_cast<std::int64_t>(values.size()));
    EXPECT_NEAR(m.mean, mean, 1e-9);
    EXPECT_NEAR(m.sd, sd, 1e-9);
    ASSERT_TRUE(m.cpk);
    EXPECT_NEAR(*m.cpk, std::min(1600 - mean, mean - 1400) / (3 * sd), 1e-9);
    EXPECT_EQ(m.marginal, marginal);
    EXPECT_EQ(m.failed, failed);
    // Without a marginal value in the lot, the comparison of the marginal counts would also hold
    // for a collector that never counts them.
    EXPECT_GT(marginal, 0);
    // The bins together hold as many values as were measured, so none is dropped at either end.
    EXPECT_EQ(std::accumulate(m.bins.begin(), m.bins.end(), std::int64_t{0}), m.n);
    EXPECT_LE(m.binFrom, 1400);
    // The last bin ends at or above the upper limit, as the first starts at or below the lower
    // one, so both limits can be drawn inside the histogram.
    EXPECT_GE(m.binFrom + m.binWidth * static_cast<double>(m.bins.size()), 1600);
    EXPECT_TRUE(rep.hourly);
    EXPECT_EQ(rep.buckets.size(), 12u);
    std::int64_t inBuckets = 0;
    for (const auto& b : rep.buckets) inBuckets += b.units;
    EXPECT_EQ(inBuckets, rep.units);
}

TEST(ReportFigures, numbersAndTimesReadAsTheLanguageWritesThem)
{
    struct Case {
        const char* language;
        std::string integer, decimal, negative, percent, time, limit;
    };
    const Case cases[] = {
        {"de", "1.234.567", "1.234,57", "-0,50", "81,8 %", "03.01.2027 07:05:09", "1.400,25"},
        {"en", "1,234,567", "1,234.57", "-0.50", "81.8%", "2027-01-03 07:05:09", "1,400.25"},
    };
    for (const auto& c : cases) {
        const LocalText t(c.language);
        EXPECT_EQ(t.Integer(1234567), c.integer);
        EXPECT_EQ(t.Decimal(1234.567, 2), c.decimal);
        EXPECT_EQ(t.Decimal(-0.5, 2), c.negative);
        EXPECT_EQ(t.Decimal(-0.0001, 2), t.Decimal(0, 2)); // no "-0,00"
        EXPECT_EQ(t.Percent(81.8), c.percent);
        // Short leaves out zeros at the end: 1400.25 does not become 1,400.2500, and -3 gets no
        // decimal mark.
        EXPECT_EQ(t.Short(1400.25, 4), c.limit);
        EXPECT_EQ(t.Short(-3, 4), "-3");
        EXPECT_EQ(t.Percent(std::nullopt), "–");
        // The expected text is this instant in UTC, not in a local time zone.
        EXPECT_EQ(t.DateTime(1798959909000), c.time);
    }
}

TEST(ReportFigures, textsOfTheRecordsCannotBreakOutOfThePage)
{
    // Markup goes in through slot, label and message. The label holds an end tag because an HTML
    // parser closes a script element at the first one, even inside a string literal.
    auto r = Unit("<b>P1</b>", "fail", "settings", "x", 1000, {{"label", "</script><script>alert(1)</script>"}});
    r.message = "<img src=x onerror=alert(1)>";
    std::ostringstream page;
    WriteHtmlReport(Collect({r}), LocalText("de"), "vorlo test", page);
    const std::string html = page.str();
    EXPECT_EQ(html.find("<b>P1"), std::string::npos);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_EQ(html.find("</script><script>alert"), std::string::npos);
    // The message must still be there in escaped form; a page that simply left it out would pass
    // the searches above.
    EXPECT_NE(html.find("&lt;img src=x"), std::string::npos);
    // Nothing the page loads lies outside it.
    for (const char* outside : {"src=\"http", "href=\"http", "@import", "url(http"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
}

} // namespace
} // namespace vorlo::report
