// The lot report of a large lot: 100,000 units with 10 measurements each in
// an SQLite history, written as the page, the JUnit and the CSV file (each
// alone, then all three from one read), with the files' sizes; then the page
// opened in headless chromium until its charts and first unit page are drawn.
//   report_bench [UNITS] [CHROMIUM]     (defaults: 100000, chromium on PATH)
#include "history/sqlite_store.h"
#include "report/report_run.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace vorlo;

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The store exists only inside this function, so it is destroyed before main opens the same file
// for reading, and the time printed for filling includes opening and closing it.
void Fill(const std::string& path, int units)
{
    history::SqliteStore store(path);
    // The seed is fixed, so repeated runs with the same library and unit count store the same
    // measured values; the record uids are made anew.
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 1);
    std::vector<history::Record> batch;
    const std::int64_t start = 1798963200000; // a long shift from 08:00 UTC
    for (int i = 0; i < units; ++i) {
        history::Record r;
        r.uid = history::NewRecordUid();
        // The units are spread evenly over 36 hours: with 100,000 of them, neighbours are 1296 ms
        // apart. The product is formed in 64 bits because it passes the range of int after a few
        // units.
        r.timeMs = start + static_cast<std::int64_t>(i) * 36 * 3600 * 1000 / units;
        r.station = i % 2 ? "st2" : "st1";
        r.user = "Anna";
        r.operation = "station-unit";
        // The port and the slot name further down both follow i % 16, so a slot keeps its port,
        // and, as 16 is even, its station too. Unit i = 17 gets port 0x00010002, "Platz 2" and
        // "st2".
        r.portId = 0x00010001u + static_cast<unsigned>(i % 16);
        nlohmann::ordered_json m = nlohmann::ordered_json::array();
        bool failed = false;
        for (int k = 0; k < 10; ++k) {
            // Mean and spread both grow with k: for k = 2 the value lies around 300 with a
            // standard deviation of 3.
            const double v = 100 * (k + 1) + noise(random) * (k + 1);
            const bool out = std::abs(v - 100 * (k + 1)) > 3.5 * (k + 1);
            failed = failed || out;
            m.push_back({{"name", "M" + std::to_string(k + 1)}, {"source", "status"}, {"value", v},
                         {"low", 100 * (k + 1) - 4.0 * (k + 1)}, {"high", 100 * (k + 1) + 4.0 * (k + 1)},
                         {"marginalLow", 100 * (k + 1) - 3.0 * (k + 1)}, {"marginalHigh", 100 * (k + 1) + 3.0 * (k + 1)},
                         {"unit", "mV"}, {"outcome", out ? "fail" : "pass"}});
        }
        r.ok = !failed;
        r.errorCode = failed ? "out-of-limits" : "";
        r.message = failed ? "output-test: out of limits" : "";
        // The lot name must equal the filter's in main, or the report finds no units. The steps
        // need the explicit array call because nlohmann's brace lists may otherwise turn into
        // objects.
        nlohmann::ordered_json d = {{"recipe", "Vorlo 5 Serie A"}, {"recipeSha256", std::string(64, 'a')},
                                    {"slot", "Platz " + std::to_string(i % 16 + 1)}, {"lot", "BIG"},
                                    {"unit", i + 1}, {"label", "SN" + std::to_string(1000000 + i)},
                                    {"result", failed ? "fail" : "pass"}, {"step", failed ? "output-test" : ""},
                                    {"steps", nlohmann::ordered_json::array({{{"name", "connect"}, {"result", "pass"}, {"ms", 1095}}})},
                                    {"measurements", m}};
        r.details = d.dump();
        batch.push_back(std::move(r));
        if (batch.size() == 5000) {
            store.Add(batch);
            batch.clear();
        }
    }
    // Stores the rest that did not fill a batch of 5000; with 100,000 units the batch is already
    // empty here.
    store.Add(batch);
}

// Main puts this script at the start of the head, so its load listener is registered before those
// of later scripts. The zero timeout lets these finish before the canvases and rows are counted.
// The pre element's id is what main looks for in the dumped DOM.
const char* const kChecker = R"(<script>
addEventListener("load", function () { setTimeout(function () {
  var p = document.createElement("pre"); p.id = "bench-drawn";
  p.textContent = "drew " + document.querySelectorAll("canvas").length + " charts and " +
    document.querySelectorAll("#units tbody tr").length + " unit rows";
  document.body.appendChild(p); }, 0); });
</script>)";

} // namespace

int main(int argc, char** argv)
{
    const int units = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string chromium = argc > 2 ? argv[2] : "chromium";
    const fs::path dir = fs::temp_directory_path() / ("vorlo-report-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string db = (dir / "big.sqlite").string();
    auto t = std::chrono::steady_clock::now();
    Fill(db, units);
    std::printf("history: %d units x 10 measurements stored in %.1f s\n", units, Seconds(t));

    history::SqliteStore store(db, history::SqliteStore::Mode::Read);
    history::Filter filter;
    filter.lot = "BIG";
    // The parts: the database's sums of the measurements, and one read of
    // every record.
    t = std::chrono::steady_clock::now();
    const auto sums = store.MeasurementSummary(filter);
    std::printf("measurement sums in SQL: %zu names in %.2f s\n", sums.size(), Seconds(t));
    t = std::chrono::steady_clock::now();
    std::size_t read = 0;
    store.Each(filter, [&](const history::Record&) { ++read; });
    std::printf("records read: %zu in %.2f s\n", read, Seconds(t));
    // One timed call of WriteReport: the label to print and the paths to write, in the order page,
    // JUnit, CSV, with {} for a file left out.
    struct Run {
        const char* what;
        report::ReportFiles files;
    };
    const std::string html = (dir / "big.html").string(), xml = (dir / "big.xml").string(),
                      csv = (dir / "big.csv").string();
    // The last run uses the same three paths again, so the sizes and the browser test below refer
    // to its files.
    for (const Run& run : {Run{"page", {html, {}, {}}}, Run{"junit", {{}, xml, {}}}, Run{"csv", {{}, {}, csv}},
                           Run{"all three", {html, xml, csv}}}) {
        t = std::chrono::steady_clock::now();
        const auto outcome = report::WriteReport(store, filter, run.files, "de", "report_bench");
        const double s = Seconds(t);
        if (!outcome.ok) {
            std::fprintf(stderr, "report_bench: %s\n", outcome.error.c_str());
            return 1;
        }
        // The limits are only printed beside the times; exceeding one does not change the exit
        // status.
        std::printf("%-9s written in %.2f s (limit 5 s)\n", run.what, s);
    }
    for (const auto& f : {html, xml, csv})
        std::printf("%-40s %8.2f MB\n", fs::path(f).filename().string().c_str(),
                    static_cast<double>(fs::file_size(f)) / 1e6);
    std::printf("page: %.2f of the 10 MB limit\n", static_cast<double>(fs::file_size(html)) / 1e7);

    // Opened as a reader opens it: from the file, until it has drawn.
    std::string page;
    {
        std::ifstream in(html, std::ios::binary);
        page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    page.insert(page.find("<head>") + 6, kChecker);
    const std::string checked = (dir / "checked.html").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the browser opens it.
    std::ofstream(checked, std::ios::binary) << page;
    // The timeout ends a browser that hangs. The profile lies in the bench's own directory and
    // goes away with it, and Chromium refuses to run as root with its sandbox on.
    std::string command = "timeout 60 " + chromium +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --disable-quic --user-data-dir=" +
                          (dir / "profile").string() + (geteuid() == 0 ? " --no-sandbox" : "") +
                          " --dump-dom file://" + checked + " 2>/dev/null";
    // The browser's own start, once, so that it is not counted as the page's.
    const std::string empty = (dir / "empty.html").string();
    std::ofstream(empty) << "<html><body></body></html>";
    std::string warm = command;
    // Only the page's path differs between the two commands, so the difference of their times is
    // the page's share. This first run also creates the profile that the second one finds.
    warm.replace(warm.find(checked), checked.size(), empty);
    t = std::chrono::steady_clock::now();
    if (FILE* p = popen(warm.c_str(), "r")) pclose(p);
    const double startOnly = Seconds(t);
    t = std::chrono::steady_clock::now();
    std::string dom;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[65536];
        // Reads to the end of the output before pclose, as a browser blocked on a full pipe would
        // not exit.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) dom.append(buffer, n);
        pclose(p);
    }
    const double withPage = Seconds(t);
    // The script's own text in the dump does not match, since it never contains this tag as
    // written.
    const auto at = dom.find("<pre id=\"bench-drawn\">");
    if (at == std::string::npos) {
        std::printf("browser: the page did not finish drawing (chromium: %s)\n", chromium.c_str());
    } else {
        // The tag is 22 characters long and the next '<' begins the closing tag: with the tag at
        // 1000 and that '<' at 1062, the text is 40 characters.
        std::printf("browser: %s in %.2f s, of which the browser's own start %.2f s: the page %.2f s (limit 3 s)\n",
                    dom.substr(at + 22, dom.find('<', at + 1) - at - 22).c_str(), withPage, startOnly, withPage - startOnly);
    }
    fs::remove_all(dir);
    return 0;
}
