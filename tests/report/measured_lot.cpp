/*
 * Builds a lot of test records in memory, one pass of the loop per unit. Each unit's values are
 * drawn and judged against the limits table first, then its place in the lot decides whether an
 * abort or a station fault overrides that verdict. The verdict sets the record's own fields and
 * the JSON in its details, so the two agree. The generator is shared by all units, which makes a
 * value depend on the seed and on every draw before it.
 */
#include "tests/report/measured_lot.h"

#include <nlohmann/json.hpp>

#include <random>

namespace vorlo::report::testing {

namespace {

struct Limits {
    const char* name;
    const char* unit;
    double low, high, marginalLow, marginalHigh, mean, sd;
};

// Limits are inclusive and the marginal band lies inside them: a Schaltschwelle of 1410 is within
// 1400 to 1600 but below 1420, so marginal. Ruhestrom has 0 as both lower bounds, so it can be
// marginal only above 45.
constexpr Limits kMeasurements[] = {
    {"Schaltschwelle", "mV", 1400, 1600, 1420, 1580, 1502, 30},
    {"Ruhestrom", "µA", 0, 50, 0, 45, 31, 6},
};

} // namespace

std::vector<history::Record> MeasuredLot(const std::string& lot, const std::string& station, int units,
                                         std::int64_t startMs, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<history::Record> records;
    for (int i = 0; i < units; ++i) {
        history::Record r;
        r.uid = history::NewRecordUid();
        // The cast comes first because i * 43200000 would overflow 32 bits from i = 50. With 200
        // units the records lie 216000 ms apart; with none the loop never divides.
        r.timeMs = startMs + static_cast<std::int64_t>(i) * 12 * 3600 * 1000 / units;
        r.station = station;
        r.user = "Anna";
        r.program = "vorlo";
        r.version = "5.32";
        r.operation = "station-unit";
        r.portId = 0x00010001u + static_cast<unsigned>(i % 4);
        r.hardwareId = 5001;
        r.simulated = true;
        nlohmann::ordered_json measurements = nlohmann::ordered_json::array();
        bool failed = false;
        std::string failedName;
        for (const auto& m : kMeasurements) {
            std::normal_distribution<double> value(m.mean, m.sd);
            // Rounded to a tenth before judging, so the outcome fits the stored value: 1600.04
            // becomes 1600.0 and passes.
            const double v = std::round(value(random) * 10) / 10;
            const bool out = v < m.low || v > m.high;
            const bool marginal = !out && (v < m.marginalLow || v > m.marginalHigh);
            measurements.push_back({{"name", m.name},
                                    {"source", "status"},
                                    {"value", v},
                                    {"low", m.low},
                                    {"high", m.high},
                                    {"marginalLow", m.marginalLow},
                                    {"marginalHigh", m.marginalHigh},
                                    {"unit", m.unit},
                                    {"outcome", out ? "fail" : marginal ? "marginal" : "pass"}});
            if (out && !failed) failedName = m.name;
            failed = failed || out;
        }
        // Every 40th unit is taken out early, every 97th meets a station fault.
        const bool aborted = i % 40 == 39;
        // An abort wins over a fault. In 200 units, 5 are aborted (40, 80 and so on) and 2 meet a
        // fault (97 and 194).
        const bool error = !aborted && i % 97 == 96;
        const std::string result = aborted ? "aborted" : error ? "error" : failed ? "fail" : "pass";
        const std::string step = aborted ? "firmware" : error ? "connect" : failed ? "output-test" : "";
        r.ok = result == "pass";
        r.errorCode = aborted ? "no-answer" : error ? "not-found" : failed ? "out-of-limits" : "";
        r.message = r.ok ? "" : step + ": " + (failed && !aborted && !error ? failedName + " <außerhalb> & \"x\"" : "Fehler");
        nlohmann::ordered_json d;
        d["recipe"] = "Vorlo 5 Serie A";
        d["recipeSha256"] = "8488b2136113919344139219aea95061d61184e60a1f0cc75b9582b50125c8cf";
        d["slot"] = "Platz " + std::to_string(i % 4 + 1);
        d["lot"] = lot;
        d["unit"] = i + 1;
        // The leading equals sign makes the label a formula to a spreadsheet, which the CSV export
        // has to defuse.
        d["label"] = "=SN" + std::to_string(100000 + i);
        d["result"] = result;
        d["step"] = step;
        d["steps"] = nlohmann::ordered_json::array({{{"name", "connect"}, {"result", "pass"}, {"ms", 1095}},
                                                    {{"name", "output-test"}, {"result", r.ok ? "pass" : "fail"}, {"ms", 800}}});
        // Values are drawn for aborted and faulty units too, but left out here, so a drawn failure
        // leaves no trace in them.
        if (!aborted && !error) d["measurements"] = measurements;
        r.details = d.dump();
        records.push_back(std::move(r));
    }
    return records;
}

} // namespace vorlo::report::testing
