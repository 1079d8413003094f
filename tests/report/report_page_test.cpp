// The page as a reader sees it: opened from its file in a real browser
// (Debian's chromium, headless, no network), every chart drawn and no script
// failing; a screenshot at 1366x768 and a print to PDF are kept for looking at.
#include "tests/report/report_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

namespace vorlo::report::testing {
namespace {

// Counts what the page drew once it loaded: charts, blank canvases, script
// errors and the unit rows shown. Put first into a copy of the page, so it
// hears every error of the page's own scripts.
const char* const kChecker = R"(<script>
window.checkErrors = [];
addEventListener("error", function (e) { checkErrors.push(String(e.message)); });
addEventListener("load", function () { document.fonts.ready.then(function () { setTimeout(function () {
  var canvases = Array.prototype.slice.call(document.querySelectorAll("canvas")), blank = 0;
  canvases.forEach(function (c) {
    var px = c.getContext("2d").getImageData(0, 0, c.width, c.height).data, ink = false;
    for (var i = 3; i < px.length && !ink; i += 4) ink = px[i] !== 0;
    if (!ink || c.width === 0) ++blank;
  });
  var rows = document.querySelectorAll("#units tbody tr").length, notPassed = -1, newestFirst = false;
  // What a reader does with the table: only the units that did not pass,
  // then the newest first.
  var result = document.getElementById("units-result"), time = document.querySelector("#units th");
  if (result && time) {
    var shown = 0;
    ["1", "2", "3"].forEach(function (v) {
      result.value = v;
      result.dispatchEvent(new Event("change"));
      shown += document.querySelectorAll("#units tbody tr").length;
    });
    notPassed = shown;
    result.value = "";
    result.dispatchEvent(new Event("change"));
    var first = document.querySelector("#units tbody tr");
    var before = first ? first.textContent : "";
    time.click();
    var after = document.querySelector("#units tbody tr");
    newestFirst = time.getAttribute("aria-sort") === "descending" && (rows < 2 || after.textContent !== before);
  }
  var p = document.createElement("pre");
  p.id = "page-check";
  p.textContent = "charts=" + canvases.length + " blank=" + blank + " errors=" + checkErrors.length +
    " rows=" + rows + " notPassed=" + notPassed + " newestFirst=" + newestFirst +
    " ownFont=" + Array.from(document.fonts).some(function (f) {
      return f.family.replace(/"/g, "") === "Vorlo Report Sans" && f.status === "loaded";
    }) + " " + checkErrors.join(" | ");
  document.body.appendChild(p);
}, 0); }); });
</script>)";

std::string Browser(const std::string& args)
{
    // Nothing the browser would fetch by itself: the machine has no network,
    // and the report needs none.
    std::string command = std::string("timeout 120 ") + VORLO_CHROMIUM +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --disable-quic --hide-scrollbars";
    if (geteuid() == 0) command += " --no-sandbox"; // chromium refuses root otherwise
    command += " " + args + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

struct Check {
    int charts = -1, blank = -1, errors = -1, rows = -1, notPassed = -1;
    bool newestFirst = false;
    bool ownFont = false; // the font inside the page, not one of the machine's
    std::string text;
};

Check Open(const TempDir& dir, const std::string& page)
{
    std::string html = dir.Read(page);
    const auto head = html.find("<head>");
    EXPECT_NE(head, std::string::npos);
    html.insert(head + 6, kChecker);
    dir.Write("checked-" + page, html);
    const std::string profile = dir.Path("profile-" + page);
    const std::string dom = Browser("--user-data-dir=" + profile + " --virtual-time-budget=10000 --dump-dom file://" +
                                    dir.Path("checked-" + page));
    Check c;
    std::smatch m;
    if (std::regex_search(dom, m, std::regex("charts=(\\d+) blank=(\\d+) errors=(\\d+) rows=(\\d+) notPassed=(-?\\d+) "
                                              "newestFirst=(true|false) ownFont=(true|false)([^<]*)"))) {
        c.charts = std::stoi(m[1]);
        c.blank = std::stoi(m[2]);
        c.errors = std::stoi(m[3]);
        c.rows = std::stoi(m[4]);
        c.notPassed = std::stoi(m[5]);
        c.newestFirst = m[6] == "true";
        c.ownFont = m[7] == "true";
        c.text = m[0];
    }
    return c;
}

void Pictures(const TempDir& dir, const std::string& page, const std::string& name)
{
    const std::filesystem::path out = VORLO_REPORT_PICTURES;
    std::filesystem::create_directories(out);
    const std::string shot = (out / (name + ".png")).string();
    const std::string pdf = (out / (name + ".pdf")).string();
    std::filesystem::remove(shot);
    std::filesystem::remove(pdf);
    Browser("--user-data-dir=" + dir.Path("profile-shot-" + name) + " --window-size=1366,768 --screenshot=" + shot +
            " file://" + dir.Path(page));
    Browser("--user-data-dir=" + dir.Path("profile-pdf-" + name) + " --no-pdf-header-footer --print-to-pdf=" + pdf +
            " file://" + dir.Path(page));
    ASSERT_TRUE(std::filesystem::exists(shot)) << shot;
    ASSERT_GT(std::filesystem::file_size(shot), 20000u) << "a screenshot of a blank page";
    ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
    const std::string pages = (out / name).string();
    ASSERT_EQ(std::system((std::string(VORLO_PDFTOPPM) + " -r 60 -png " + pdf + " " + pages).c_str()), 0);
    // The charts and the summary, then the unit table on a page of its own.
    EXPECT_TRUE(std::filesystem::exists(pages + "-1.png") || std::filesystem::exists(pages + "-01.png"));
    EXPECT_TRUE(std::filesystem::exists(pages + "-2.png") || std::filesystem::exists(pages + "-02.png"));
}

TEST(ReportPage, everyChartDrawsWithoutAScriptError_inBothLanguages_andPrints)
{
    TempDir dir;
    const std::string measured = "--history=" + StoreMeasured(dir, "M1", 400);
    const std::string day = "--history=" + RunDay(dir);
    const std::string shift = "--history=" + RunMeasuredShift(dir);
    struct Case {
        std::string history, lot, lang;
        int charts;
        int rows;
    };
    // A measured lot: yield, Pareto and a histogram per measurement (the
    // simulator's measured shift has six); the day measures nothing; a lot
    // of nothing draws nothing and still works.
    for (const Case& c : {Case{measured, "M1", "de", 4, 100}, Case{measured, "M1", "en", 4, 100},
                          Case{shift, "M1", "en", 8, 64}, Case{day, "L1", "en", 2, 12}, Case{day, "none", "de", 0, 0}}) {
        SCOPED_TRACE(c.lot + " " + c.lang);
        const std::string page = c.lot + "-" + c.lang + (c.history == shift ? "-shift" : "") + ".html";
        const auto run = Vorlo({c.history, "--json", "--lang", c.lang, "history", "--lot", c.lot, "report", "--out",
                                dir.Path(page)});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto counts = nlohmann::json::parse(run.out)["report"];
        const int notPassed = counts["failed"].get<int>() + counts["errors"].get<int>() + counts["aborted"].get<int>();
        const Check check = Open(dir, page);
        EXPECT_EQ(check.charts, c.charts) << check.text;
        EXPECT_EQ(check.blank, 0) << check.text;
        EXPECT_EQ(check.errors, 0) << check.text;
        EXPECT_EQ(check.rows, c.rows) << check.text;
        EXPECT_EQ(check.notPassed, notPassed) << check.text;
        EXPECT_TRUE(check.newestFirst) << check.text;
        EXPECT_TRUE(check.ownFont) << check.text;
        if (c.history == measured) Pictures(dir, page, "report-" + c.lot + "-" + c.lang);
        if (c.history == shift) Pictures(dir, page, "report-shift-" + c.lang);
    }
}

} // namespace
} // namespace vorlo::report::testing
