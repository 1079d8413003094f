// vorlo history report: the page, the JUnit and the CSV file of a lot,
// against what the history's own summary says of it.
#include "history/postgres_store.h"
#include "report/local_text.h"
#include "report/report_run.h"
#include "history/store_factory.h"
#include "history/store_location.h"
#include "tests/history/pg_cluster.h"
#include "tests/report/report_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <map>

namespace vorlo::report::testing {
namespace {

using Json = nlohmann::json;

struct JunitCounts {
    long long tests = 0, failures = 0, errors = 0, skipped = 0;
};

// Counted from the elements, not from the attributes the file claims.
JunitCounts CountJunit(const pugi::xml_document& doc)
{
    // A missing testsuites element gives an empty pugixml handle, so the loops run zero times and
    // the counts stay 0. Each comparison adds 0 or 1; a passed unit has none of the three elements
    // and raises tests alone.
    JunitCounts c;
    for (auto suite : doc.child("testsuites").children("testsuite"))
        for (auto tc : suite.children("testcase")) {
            ++c.tests;
            c.failures += !tc.child("failure").empty();
            c.errors += !tc.child("error").empty();
            c.skipped += !tc.child("skipped").empty();
        }
    return c;
}

// Takes the JSON summary of lot L1 as the reference, then writes page, JUnit and CSV once per
// language and compares each with it. The summary is read once, since its figures don't depend on
// the language.
TEST(ReportCli, theDaysThreeFilesAgreeWithTheHistorysSummary_inBothLanguages)
{
    TempDir dir;
    const std::string history = "--history=" + RunDay(dir);
    const auto summaryRun = Vorlo({history, "--json", "history", "--lot", "L1", "--summary", "--by", "slot"});
    ASSERT_EQ(summaryRun.status, 0) << summaryRun.err;
    const Json summary = Json::parse(summaryRun.out)["summary"];
    // The slot loop below would pass without checking anything if this list were empty.
    ASSERT_EQ(summary["slots"].size(), 4u);

    // Literal texts expected in each language, written out here so that they don't come from the
    // code under test.
    struct Language {
        const char* lang;
        const char* yield;
        const char* heading;
        const char* written;
    };
    for (const Language& l : {Language{"de", "81,8 %", "Ausfälle nach Schritt und Code", "Bericht: "},
                              Language{"en", "81.8%", "Failures by step and code", "Report: "}}) {
        SCOPED_TRACE(l.lang);
        const auto run = Vorlo({history, "--lang", l.lang, "history", "--lot", "L1", "report", "--out",
                                dir.Path("l1.html"), "--junit", dir.Path("l1.xml"), "--csv", dir.Path("l1.csv")});
        ASSERT_EQ(run.status, 0) << run.err;
        // The notice may come on either stream, so both are searched together.
        EXPECT_TRUE(Has(run.out + run.err, l.written + dir.Path("l1.html"))) << run.out << run.err;

        const std::string html = dir.Read("l1.html");
        EXPECT_TRUE(Has(html, "<html lang=\"" + std::string(l.lang) + "\">"));
        EXPECT_TRUE(Has(html, std::string("<td>") + l.yield + "</td>")) << l.yield;
        // The same figures as the summary's, in the language's form.
        const report::LocalText local(l.lang);
        for (const char* key : {"yield", "firstPassYield", "finalYield"})
            EXPECT_TRUE(Has(html, "<td>" + local.Percent(summary[key].get<double>()) + "</td>")) << key;
        // Ties the formatter to a literal. The cells above are compared with LocalText's own
        // output, so a wrong separator or rounding there would otherwise match itself.
        EXPECT_EQ(local.Percent(summary["yield"].get<double>()), l.yield);
        for (const auto& slot : summary["slots"]) {
            const std::string name = slot["slot"];
            // The search starts at the slots table because the name may stand in an earlier one.
            // If the table's id is missing, the inner find gives npos, the outer one too, and the
            // assertion below stops the test.
            const auto cell = html.find("<td>" + name + "</td>", html.find("id=\"slots\""));
            ASSERT_NE(cell, std::string::npos) << name;
            // Goes back to the row's opening tag, since the flagged class may be an attribute of
            // the tag itself and must be part of the cut.
            const auto at = html.rfind("<tr", cell);
            const std::string row = html.substr(at, html.find("</tr>", at) - at);
            EXPECT_TRUE(Has(row, "<td class=\"n\">" + std::to_string(slot["passed"].get<int>()) +
                                     "</td><td class=\"n\">" + std::to_string(slot["failed"].get<int>()) + "</td>"))
                << row;
            EXPECT_TRUE(Has(row, "<td class=\"n\">" + local.Percent(slot["yield"].get<double>()) + "</td>")) << row;
            // Checked both ways: a flagged slot must carry the class, and an unflagged one must
            // not.
            EXPECT_EQ(Has(row, "class=\"flagged\""), slot["flagged"].get<bool>()) << row;
        }
        EXPECT_TRUE(Has(html, l.heading));
        for (const char* key : {"units", "passed", "failed", "errors", "aborted"})
            EXPECT_TRUE(Has(html, "<td>" + std::to_string(summary[key].get<int>()) + "</td>")) << key;
        // Count, step and code must stand in neighbouring cells, which ties each number to its own
        // failure.
        for (const auto& f : summary["failures"])
            EXPECT_TRUE(Has(html, "<td class=\"n\">" + std::to_string(f["count"].get<int>()) + "</td><td>" +
                                      f["step"].get<std::string>() + "</td><td>" + f["code"].get<std::string>()))
                << f.dump();

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(dir.Path("l1.xml").c_str())) << "JUnit not well-formed";
        const JunitCounts c = CountJunit(doc);
        EXPECT_EQ(c.tests, summary["units"]);
        EXPECT_EQ(c.failures, summary["failed"]);
        EXPECT_EQ(c.errors, summary["errors"]);
        EXPECT_EQ(c.skipped, summary["aborted"]);
        // The suite's head must claim what the elements add up to. The first suite is enough, as
        // the request names a single lot.
        const auto suite = doc.child("testsuites").child("testsuite");
        EXPECT_STREQ(suite.attribute("name").value(), "L1");
        EXPECT_EQ(suite.attribute("tests").as_llong(), c.tests);
        EXPECT_EQ(suite.attribute("failures").as_llong(), c.failures);
        EXPECT_EQ(suite.attribute("skipped").as_llong(), c.skipped);
        // The type joins the failed step and the error code with a slash.
        const auto failure = doc.select_node("//testcase/failure").node();
        EXPECT_STREQ(failure.attribute("type").value(), "settings/verification-failed");

        const auto rows = ParseCsv(dir.Read("l1.csv"));
        ASSERT_EQ(rows.size(), 13u); // the head and one row per unit: the day measures nothing
        EXPECT_EQ(rows[0][0], "uid");
        // Tallies column 6, the result. A result that never occurs reads as 0 from the map, which
        // still compares correctly with a summary count of 0.
        std::map<std::string, int> results;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            // Asserted before the columns are indexed, so a short row ends the test instead of
            // being read past its end.
            ASSERT_EQ(rows[i].size(), rows[0].size());
            EXPECT_EQ(rows[i][1], "L1");
            ++results[rows[i][6]];
        }
        EXPECT_EQ(results["pass"], summary["passed"]);
        EXPECT_EQ(results["fail"], summary["failed"]);
        EXPECT_EQ(results["aborted"], summary["aborted"]);
    }
}

// Checks the measured figures twice: where they come from, by calling WriteReport directly, and
// how they are written, by running the command in both languages against the JSON summary.
TEST(ReportCli, theMeasuredShiftsFiguresAreTheSummarys_nCpkAndCountsInBothLanguages)
{
    TempDir dir;
    // Holds the whole option, not just the path; the direct call below cuts off the ten characters
    // of "--history=" to open the same file.
    const std::string history = "--history=" + RunMeasuredShift(dir);
    const auto summaryRun = Vorlo({history, "--json", "history", "--lot", "M1", "--summary"});
    ASSERT_EQ(summaryRun.status, 0) << summaryRun.err;
    const Json measurements = Json::parse(summaryRun.out)["measurements"];
    ASSERT_EQ(measurements.size(), 6u);
    {
        // The figures are the ones the database summed, as the summary's.
        history::SqliteStore store(history.substr(10), history::SqliteStore::Mode::Read);
        // The local string named history doesn't get in the way here: a name before :: is looked
        // up among namespaces and types only.
        history::Filter filter;
        filter.lot = "M1";
        // Only the page's path is set. The call returns the report itself, so fromDatabase can be
        // read for each measurement.
        const auto outcome = report::WriteReport(store, filter, {dir.Path("direct.html"), {}, {}}, "de", "test");
        ASSERT_TRUE(outcome.ok) << outcome.error;
        ASSERT_EQ(outcome.report.measurements.size(), 6u);
        for (const auto& m : outcome.report.measurements) EXPECT_TRUE(m.fromDatabase) << m.name;
    }
    // The store opened above is closed by now, as its block has ended.
    for (const char* lang : {"de", "en"}) {
        SCOPED_TRACE(lang);
        const auto run = Vorlo({history, "--lang", lang, "history", "--lot", "M1", "report", "--out",
                                dir.Path("m1.html"), "--csv", dir.Path("m1.csv")});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string html = dir.Read("m1.html");
        // Written as the language writes it (checked on its own in the figures' test).
        const auto number = [&](double v, int places) { return report::LocalText(lang).Decimal(v, places); };
        int marginal = 0;
        for (const auto& m : measurements) {
            const std::string name = m["name"];
            SCOPED_TRACE(name);
            const auto at = html.find("<h3>" + name + "</h3>");
            ASSERT_NE(at, std::string::npos);
            // Cut at the first table end after the heading, so that another measurement's figures
            // can't satisfy the checks.
            const std::string table = html.substr(at, html.find("</table>", at) - at);
            EXPECT_TRUE(Has(table, "<th>n</th><td>" + std::to_string(m["n"].get<int>()) + "</td>")) << table;
            // A null Cpk in the summary has to appear as a dash, not as a number.
            EXPECT_TRUE(Has(table, "<th>Cpk</th><td>" + (m["cpk"].is_null() ? std::string("–")
                                                                              : number(m["cpk"], 2)) + "</td>"))
                << table;
            EXPECT_TRUE(Has(table, "<td>" + number(m["mean"], 3) + " digits</td>")) << table;
            EXPECT_TRUE(Has(table, "<td>" + std::to_string(m["marginal"].get<int>()) + "</td>")) << table;
            marginal += m["marginal"].get<int>();
        }
        // If every marginal count were 0, the comparisons above would hold without showing that
        // the band is applied.
        EXPECT_GT(marginal, 0) << "the band is drawn for something";
        // One row per measured unit and measurement, one for each unit without.
        const auto rows = ParseCsv(dir.Read("m1.csv"));
        std::size_t values = 0;
        for (const auto& m : measurements) values += m["n"].get<std::size_t>();
        std::size_t measuredRows = 0;
        // Column 7 names the measurement and is empty for a unit without one. Counting starts at 1
        // because the head's own cell is filled.
        for (std::size_t i = 1; i < rows.size(); ++i) measuredRows += !rows[i][7].empty();
        EXPECT_EQ(measuredRows, values);
    }
}

// Exports 200 units without asking for a page, then reads both files back through parsers, so
// escaping is judged by what a reader gets.
TEST(ReportCli, aMeasuredLotExportsEveryMeasurement_cellsStayInertAndTextsEscaped)
{
    TempDir dir;
    const std::string history = "--history=" + StoreMeasured(dir, "M1", 200);
    const auto run = Vorlo({history, "--json", "history", "--lot", "M1", "report", "--junit", dir.Path("m1.xml"),
                            "--csv", dir.Path("m1.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json result = Json::parse(run.out)["report"];
    EXPECT_EQ(result["units"], 200);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("m1.html")));

    const auto rows = ParseCsv(dir.Read("m1.csv"));
    // Aborted and errored units carry no values. With 5 aborted and 2 errored, 193 are measured,
    // and the CSV has 1 + 386 + 7 = 394 rows.
    const auto units = result["units"].get<int>() - result["aborted"].get<int>() - result["errors"].get<int>();
    // Two measurements per measured unit, one row for each unit without.
    EXPECT_EQ(rows.size(), 1u + 2u * units + (200u - units));
    int failedCells = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][4].rfind("'=SN", 0), 0u) << rows[i][4]; // a formula no more
        // Such a row has no value either, and stod would throw on the empty cell.
        if (rows[i][7].empty()) continue;
        EXPECT_TRUE(rows[i][7] == "Schaltschwelle" || rows[i][7] == "Ruhestrom") << rows[i][7];
        EXPECT_NO_THROW((void)std::stod(rows[i][8]));
        failedCells += rows[i][12] == "fail";
    }
    // Makes sure the lot holds at least one value outside its limits, so that the failure checks
    // below have something to find.
    EXPECT_GT(failedCells, 0);

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(dir.Path("m1.xml").c_str()));
    const JunitCounts c = CountJunit(doc);
    EXPECT_EQ(c.tests, 200);
    EXPECT_EQ(c.failures, result["failed"]);
    EXPECT_EQ(c.errors, result["errors"]);
    EXPECT_EQ(c.skipped, result["aborted"]);
    const auto failure = doc.select_node("//testcase/failure").node();
    EXPECT_TRUE(Has(failure.attribute("message").value(), "<außerhalb> & \"x\"")); // escaped, read back whole
    // The failure's text lists measured values as name = value, so an equals sign shows that they
    // were written.
    EXPECT_TRUE(Has(failure.text().get(), "="));
    EXPECT_TRUE(Has(doc.select_node("//testcase/system-out").node().text().get(), "Ruhestrom = "));
}

// Runs each request in both languages and expects status 2 for one that is refused as asked, and 1
// for a valid one whose file can't be written.
TEST(ReportCli, wrongRequestsAreRefusedAndAFailedWriteLeavesNoFile)
{
    TempDir dir;
    const std::string history = "--history=" + StoreMeasured(dir, "M1", 20);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* german;
        const char* english;
    };
    const std::string missing = dir.Path("no-such-folder/r.html");
    // The place of --csv matters: before report it belongs to history and is refused, after it it
    // takes a path. The last case names a writable CSV next to a page in a folder that doesn't
    // exist, so the failure of one file must also leave the other absent.
    const Case cases[] = {
        {{"history", "--lot", "M1", "report"}, 2, "report erwartet --out", "report expects --out"},
        {{"history", "--summary", "report", "--out", dir.Path("x.html")}, 2, "passen nicht dazu", "do not fit"},
        {{"history", "--csv", "report", "--out", dir.Path("x.html")}, 2, "passen nicht dazu", "do not fit"},
        {{"history", "--operation", "flash", "report", "--out", dir.Path("x.html")}, 2, "report liest nur",
         "report reads only"},
        {{"history", "--lot", "M1", "report", "--csv", dir.Path("x.csv"), "--out", missing}, 1,
         "kann nicht geschrieben werden", "writing"},
    };
    for (const auto& c : cases) {
        for (const char* lang : {"de", "en"}) {
            std::vector<std::string> args = {history, "--lang", lang};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto run = Vorlo(args);
            EXPECT_EQ(run.status, c.status) << c.args.back() << run.err;
            EXPECT_TRUE(Has(run.err, std::string(lang) == "de" ? c.german : c.english)) << run.err;
        }
    }
    // Nothing half written: the CSV of the refused run is not there either.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("x.csv")));
    // Named only by the requests refused with status 2, which must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("x.html")));
}

// Two stations share lot M2 in one database. The report must merge them when only the lot is given
// and separate them again when a station is named.
TEST(ReportCli, aLinesReportFromPostgresCoversBothStations_orOneOfThem)
{
    auto& cluster = history::testing::SharedCluster();
    ASSERT_TRUE(cluster.error().empty()) << cluster.error();
    // A database of its own keeps records of other tests out of the exact counts below.
    const std::string url = cluster.NewDatabase();
    TempDir dir;
    setenv("XDG_DATA_HOME", dir.Path("station").c_str(), 1); // no backlog of the developer's own
    {
        // The block ends the store's life before the command opens the same database.
        std::string error;
        auto store = history::OpenStore(history::ParseStoreLocation(url, error));
        ASSERT_TRUE(error.empty()) << error;
        // 120 and 80 units make the 200 expected below. The stations record every 360000 and
        // 540000 ms, so from a common start some times would coincide; the second's shift of 1000
        // ms keeps them all distinct.
        store->Add(MeasuredLot("M2", "st1", 120, 1798963200000, 3));
        store->Add(MeasuredLot("M2", "st2", 80, 1798963200000 + 1000, 4));
    }
    const auto line = Vorlo({"--history", url, "history", "--lot", "M2", "report", "--out", dir.Path("line.html"),
                             "--junit", dir.Path("line.xml")});
    ASSERT_EQ(line.status, 0) << line.err;
    const std::string html = dir.Read("line.html");
    // Either order of the stations is accepted.
    EXPECT_TRUE(Has(html, "<td>st1, st2</td>") || Has(html, "<td>st2, st1</td>"));
    EXPECT_TRUE(Has(html, "<td>200</td>"));
    // 80 units over four slots give 20 on each. Aborted units count too: the 40th and 80th both
    // sit on Platz 4.
    EXPECT_TRUE(Has(html, "<td>st2</td><td>Platz 4</td><td class=\"n\">20</td>"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(dir.Path("line.xml").c_str()));
    EXPECT_EQ(CountJunit(doc).tests, 200);
    // One suite covers the lot across both stations, so its hostname lists the two.
    const std::string hosts = doc.child("testsuites").child("testsuite").attribute("hostname").value();
    EXPECT_TRUE(hosts == "st1, st2" || hosts == "st2, st1") << hosts;

    const auto one = Vorlo({"--history", url, "history", "--lot", "M2", "--station", "st2", "report", "--out",
                            dir.Path("st2.html")});
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string st2 = dir.Read("st2.html");
    EXPECT_TRUE(Has(st2, "<td>80</td>"));
    // Looks for the whole cell, so st1 must not appear as a station of its own in the filtered
    // page.
    EXPECT_FALSE(Has(st2, "<td>st1</td>"));
    // Removed so that later tests in this process don't inherit a path inside this test's
    // temporary directory.
    unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace vorlo::report::testing
