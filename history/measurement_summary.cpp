/*
 * Renders measurement statistics in two forms, an aligned text table and a JSON array. Both take
 * mean, spread and capability from the methods of MeasurementStats, and each marks an absent
 * optional figure in its own way: a dash in the text, null in the JSON. The text form fills all
 * cells first and pads them afterwards, since a column's width is known only from its widest cell.
 */
#include "history/measurement_summary.h"

#include "common/translate.h"
#include "common/unit_figures.h"
#include "history/record_text.h"

#include <algorithm>
#include <cmath>

namespace vorlo::history {

namespace {

nlohmann::ordered_json OrNull(const std::optional<double>& v)
{
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
}

// index picks two fixed decimals for derived figures; without it the value is formatted like a
// measured one.
std::string Shown(const std::optional<double>& v, bool index)
{
    if (!v) return "–";
    return index ? DecimalText(*v, 2) : MeasuredValueText(*v);
}

} // namespace

std::vector<std::string> MeasurementSummaryLines(const std::vector<MeasurementStats>& stats)
{
    std::vector<std::string> lines;
    if (stats.empty()) return lines;
    lines.push_back(Tr("Messungen") + ":");
    std::vector<std::vector<std::string>> rows;
    // Titles and figures are matched by position alone, so a new column needs its entry at the
    // same place in both lists.
    rows.push_back({Tr("Name"), "n", Tr("min"), Tr("Mittel"), Tr("s"), Tr("max"), "Cpk", "Cp", Tr("grenzwertig"),
                    Tr("außerhalb"), Tr("Einheit")});
    for (const auto& s : stats)
        rows.push_back({s.name, std::to_string(s.n), MeasuredValueText(s.min), DecimalText(s.Mean(), 2),
                        Shown(s.Sd(), true), MeasuredValueText(s.max), Shown(s.Cpk(), true), Shown(s.Cp(), true),
                        std::to_string(s.marginal), std::to_string(s.failed), s.unit.empty() ? "–" : s.unit});
    // Widths count display columns, not bytes: the dash takes three bytes in UTF-8 but is one
    // character.
    std::vector<std::size_t> width(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], DisplayWidth(row[c]));
    for (const auto& row : rows) {
        std::string line = " ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::size_t pad = width[c] - DisplayWidth(row[c]);
            // The name and the unit read from the left, the figures from the right.
            const bool left = c == 0 || c + 1 == row.size();
            // The last column gets no padding, so lines carry no trailing blanks. A figure "12" in
            // a column five wide gets three blanks before it.
            line += " " + (left ? row[c] + std::string(c + 1 == row.size() ? 0 : pad, ' ') : std::string(pad, ' ') + row[c]);
        }
        lines.push_back(line);
    }
    return lines;
}

nlohmann::ordered_json MeasurementSummaryJson(const std::vector<MeasurementStats>& stats)
{
    auto list = nlohmann::ordered_json::array();
    for (const auto& s : stats) {
        nlohmann::ordered_json j;
        j["name"] = s.name;
        j["unit"] = s.unit;
        j["n"] = s.n;
        // Without values min, max and Mean() are 0.0, which would read as measured; null keeps the
        // two apart.
        j["min"] = s.n > 0 ? nlohmann::ordered_json(s.min) : nlohmann::ordered_json();
        j["mean"] = s.n > 0 ? nlohmann::ordered_json(s.Mean()) : nlohmann::ordered_json();
        j["sd"] = OrNull(s.Sd());
        j["max"] = s.n > 0 ? nlohmann::ordered_json(s.max) : nlohmann::ordered_json();
        j["low"] = OrNull(s.low);
        j["high"] = OrNull(s.high);
        j["marginalLow"] = OrNull(s.marginalLow);
        j["marginalHigh"] = OrNull(s.marginalHigh);
        j["cp"] = OrNull(s.Cp());
        j["cpk"] = OrNull(s.Cpk());
        j["marginal"] = s.marginal;
        j["failed"] = s.failed;
        list.push_back(std::move(j));
    }
    return list;
}

} // namespace vorlo::history
