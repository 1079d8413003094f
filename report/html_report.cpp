/*
 * Renders a finished lot report as one HTML page that carries its own styles, font, scripts and
 * data. WriteHtmlReport streams the sections straight to out, so the order of its calls is the
 * order on the page. Summary, failures, measurements and slots become finished tables here, while
 * the canvases and the body of the unit table leave empty; the numbers for them travel in the JSON
 * that PageData builds. Report text passes through Html on its way into markup and through
 * ScriptJson on its way into the script element; the page constants go in as they are.
 */
#include "report/html_report.h"

#include "common/translate.h"

#include <nlohmann/json.hpp>

#include <map>

namespace vorlo::report {

// A const object at namespace scope has internal linkage in C++, so the definitions need extern
// too, or the linker does not find them.
extern const char* const kChartJs;
extern const char* const kPageJs;
extern const char* const kPageCss;
extern const char* const kPageFontBase64;

namespace {

using Json = nlohmann::ordered_json;

// The filter options and the JSON texts both come from here, so they use the same words. The
// switch has no default, which lets a compiler warn about a new result; the return after it covers
// values outside the enum.
std::string ResultText(LotReport::Result result)
{
    switch (result) {
    case LotReport::Result::Pass: return Tr("bestanden");
    case LotReport::Result::Fail: return Tr("fehlgeschlagen");
    case LotReport::Result::Error: return Tr("Störung");
    case LotReport::Result::Aborted: return Tr("abgebrochen");
    }
    return {};
}

std::string Joined(const std::vector<std::string>& list)
{
    std::string out;
    // The separator depends on out, not on the position, so an empty string at the front leaves no
    // stray comma: "", "A" gives "A".
    for (const auto& s : list) out += (out.empty() ? "" : ", ") + s;
    return out.empty() ? "–" : out;
}

// The failure list and the unit rows both take their label here, so the same step and code read
// alike in both. A step "Flash" without a code gives "Flash / -".
std::string FailureLabel(const std::string& step, const std::string& code)
{
    return (step.empty() ? "-" : step) + " / " + (code.empty() ? "-" : code);
}

// JSON inside a script element: no "<" may close it early.
std::string ScriptJson(const Json& j)
{
    // With the replace handler, invalid UTF-8 turns into U+FFFD. The default handler would throw,
    // and by now most of the page is already in out, so it would end half written.
    const std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // In JSON a "<" can occur only inside a string, where the escape decodes to the same
        // character, so the data does not change for its reader.
        if (c == '<') out += "\\u003c";
        else out += c;
    }
    return out;
}

// Small dictionaries keep a hundred thousand rows of the unit table small.
class Dictionary {
public:
    // Numbers texts in the order they first appear: "A", "B", "A" gives 0, 1, 0. The number is the
    // position in List().
    int Index(const std::string& text)
    {
        // The size before the push is the place the new text will take. For a known text
        // try_emplace changes nothing and hands back the old entry.
        auto [it, isNew] = index_.try_emplace(text, static_cast<int>(list_.size()));
        if (isNew) list_.push_back(text);
        return it->second;
    }
    Json List() const { return Json(list_); }

private:
    std::map<std::string, int> index_;
    std::vector<std::string> list_;
};

// Long lists (buckets, failures, unit rows) go out as arrays read by position, measurements as
// objects with names. The order of values within a row is therefore part of the format.
Json PageData(const LotReport& rep, const LocalText& local)
{
    Json d;
    d["tag"] = local.Tag();
    d["english"] = local.language == "en";
    // The texts travel with the data so that labels drawn by script match the language of the
    // tables. %1 and %2 are left unfilled here.
    d["texts"] = {
        {"yieldAxis", Tr("Ausbeute (%)")},
        {"rateAxis", Tr("Einheiten je Stunde")},
        {"hourAxis", Tr("Stunde (UTC)")},
        {"runAxis", Tr("erste Einheit des Abschnitts (UTC)")},
        {"countAxis", Tr("Anzahl")},
        {"cumulativeAxis", Tr("kumuliert (%)")},
        {"lowLimit", Tr("untere Grenze")},
        {"highLimit", Tr("obere Grenze")},
        {"marginalBand", Tr("Grenzbereich")},
        {"page", Tr("Seite %1 von %2")},
        {"unitsShown", Tr("%1 von %2 Einheiten")},
        {"results",
         {{"pass", ResultText(LotReport::Result::Pass)},
          {"fail", ResultText(LotReport::Result::Fail)},
          {"error", ResultText(LotReport::Result::Error)},
          {"aborted", ResultText(LotReport::Result::Aborted)}}},
    };
    d["hourly"] = rep.hourly;
    // A default Json is null; starting from array() makes an empty report give [] instead.
    auto buckets = Json::array();
    for (const auto& b : rep.buckets) buckets.push_back({b.fromMs, b.toMs, b.units, b.passed, b.failed});
    d["buckets"] = buckets;
    auto failures = Json::array();
    for (const auto& f : rep.failures) failures.push_back({FailureLabel(f.step, f.code), f.count});
    d["failures"] = failures;
    auto measurements = Json::array();
    // A missing limit becomes null, since 0 is a possible limit.
    const auto optional = [](std::optional<double> v) { return v ? Json(*v) : Json(); };
    for (const auto& m : rep.measurements) {
        measurements.push_back({{"name", m.name},
                                {"unit", m.unit},
                                {"low", optional(m.low)},
                                {"high", optional(m.high)},
                                {"mlow", optional(m.marginalLow)},
                                {"mhigh", optional(m.marginalHigh)},
                                {"from", m.binFrom},
                                {"width", m.binWidth},
                                {"bins", m.bins}});
    }
    d["measurements"] = measurements;

    // The station name is put in front only when it tells places apart: slot "3" stays "3" with
    // one station and becomes "S1 / 3" with two.
    const bool severalStations = rep.stations.size() > 1;
    Dictionary places, steps, named;
    auto rows = Json::array();
    for (const auto& u : rep.unitList) {
        const std::string place = severalStations ? u.station + " / " + u.slot : u.slot;
        // A passed unit takes the empty text, which gets a dictionary number like any other, so
        // the column holds a valid index in each row.
        const std::string step = u.result == LotReport::Result::Pass ? std::string() : FailureLabel(u.step, u.code);
        // The result goes out as its enum number, the same one the filter options in Units carry
        // as their value. Place, step and measurement are dictionary positions; the label is
        // written out.
        rows.push_back({u.timeMs, static_cast<int>(u.result), places.Index(place), u.label, steps.Index(step),
                        named.Index(u.measurement)});
    }
    // The lists can be taken only after the loop, because Index fills them while the rows are
    // built.
    d["units"] = {{"places", places.List()}, {"steps", steps.List()}, {"measurements", named.List()}, {"rows", rows}};
    return d;
}

// Both cells go through Html here, so callers hand over plain text and must not escape it first.
void Row(std::ostream& out, const std::string& label, const std::string& value)
{
    out << "<tr><th>" << Html(label) << "</th><td>" << Html(value) << "</td></tr>\n";
}

void Summary(const LotReport& rep, const LocalText& local, std::ostream& out)
{
    std::vector<std::string> recipes;
    // Twelve characters of the digest keep recipes of the same name but different content apart;
    // substr accepts a shorter digest as it is.
    for (const auto& r : rep.recipes) recipes.push_back(r.name + " (" + r.sha256.substr(0, 12) + ")");
    out << "<section class=\"summary\" id=\"summary\"><table>\n";
    Row(out, Tr("Los"), Joined(rep.lots));
    Row(out, Tr("Rezept"), Joined(recipes));
    Row(out, Tr("Stationen"), Joined(rep.stations));
    Row(out, Tr("Bediener"), Joined(rep.operators));
    // Without units there is no first or last time, so a dash stands in place of a date made from
    // an unset value.
    Row(out, Tr("Erste Einheit (UTC)"), rep.units ? local.DateTime(rep.firstMs) : "–");
    Row(out, Tr("Letzte Einheit (UTC)"), rep.units ? local.DateTime(rep.lastMs) : "–");
    out << "</table><table>\n";
    Row(out, Tr("Einheiten"), local.Integer(rep.units));
    Row(out, Tr("Bestanden"), local.Integer(rep.passed));
    Row(out, Tr("Fehler"), local.Integer(rep.failed));
    Row(out, Tr("Störungen"), local.Integer(rep.errors));
    Row(out, Tr("Abgebrochen"), local.Integer(rep.aborted));
    Row(out, Tr("Nachprüfungen"), local.Integer(rep.retests));
    Row(out, Tr("Erstausbeute"), local.Percent(rep.firstPassYield));
    Row(out, Tr("Endausbeute"), local.Percent(rep.finalYield));
    out << "</table></section>\n";
}

void Failures(const LotReport& rep, const LocalText& local, std::ostream& out)
{
    out << "<div class=\"figure-block\"><h2>" << Html(Tr("Ausfälle nach Schritt und Code")) << "</h2>\n";
    // This branch closes the block itself before it returns. A page without failures has neither
    // the chart-pareto canvas nor the failures table.
    if (rep.failures.empty()) {
        out << "<p class=\"none\">" << Html(Tr("Keine Ausfälle")) << "</p></div>\n";
        return;
    }
    out << "<div class=\"chart\"><canvas id=\"chart-pareto\" width=\"600\" height=\"260\" role=\"img\" aria-label=\""
        << Html(Tr("Ausfälle nach Schritt und Code")) << "\"></canvas></div>\n";
    out << "<table id=\"failures\"><thead><tr><th class=\"n\">" << Html(Tr("Anzahl")) << "</th><th>"
        << Html(Tr("Schritt")) << "</th><th>" << Html(Tr("Code")) << "</th><th>" << Html(Tr("Beispiel"))
        << "</th></tr></thead><tbody>\n";
    for (const auto& f : rep.failures)
        out << "<tr><td class=\"n\">" << local.Integer(f.count) << "</td><td>" << Html(f.step.empty() ? "-" : f.step)
            << "</td><td>" << Html(f.code.empty() ? "-" : f.code) << "</td><td>" << Html(f.example) << "</td></tr>\n";
    out << "</tbody></table></div>\n";
}

std::string Limits(const LocalText& local, std::optional<double> low, std::optional<double> high,
                   const std::string& unit)
{
    // With no limit at all the unit is dropped too. With one limit the other side shows a dash, so
    // a one-sided range stays recognisable.
    if (!low && !high) return "–";
    return (low ? local.Short(*low, 4) : "–") + " … " + (high ? local.Short(*high, 4) : "–") +
           (unit.empty() ? "" : " " + unit);
}

void Measurements(const LotReport& rep, const LocalText& local, std::ostream& out)
{
    out << "<section id=\"measurements\"><h2>" << Html(Tr("Messwerte")) << "</h2>\n";
    // No return is needed here: the loop then runs zero times and the section is still closed
    // below.
    if (rep.measurements.empty()) out << "<p class=\"none\">" << Html(Tr("Keine Messwerte in diesem Los")) << "</p>\n";
    for (std::size_t i = 0; i < rep.measurements.size(); ++i) {
        const auto& m = rep.measurements[i];
        // The number in the canvas id is the position in rep.measurements, which PageData walks in
        // the same order: chart-m-2 belongs to the third entry of the JSON list. Filtering or
        // sorting one side alone would pair charts with the wrong data.
        out << "<div class=\"measurement\"><div class=\"chart\"><canvas id=\"chart-m-" << i
            << "\" width=\"560\" height=\"210\" role=\"img\" aria-label=\"" << Html(m.name) << "\"></canvas></div><div><h3>" << Html(m.name)
            << "</h3><table class=\"stats\">\n";
        const auto places = 3;
        const std::string unit = m.unit.empty() ? "" : " " + m.unit;
        Row(out, Tr("Grenzen"), Limits(local, m.low, m.high, m.unit));
        Row(out, Tr("Grenzbereich"), Limits(local, m.marginalLow, m.marginalHigh, m.unit));
        Row(out, "n", local.Integer(m.n));
        // Mean, minimum and maximum need one value, the standard deviation two. With n = 1 the
        // first three show numbers and the deviation a dash.
        Row(out, Tr("Mittelwert"), m.n ? local.Decimal(m.mean, places) + unit : "–");
        Row(out, Tr("Standardabweichung"), m.n > 1 ? local.Decimal(m.sd, places) + unit : "–");
        Row(out, Tr("Minimum"), m.n ? local.Short(m.min, 4) + unit : "–");
        Row(out, Tr("Maximum"), m.n ? local.Short(m.max, 4) + unit : "–");
        Row(out, "Cp", local.Optional(m.cp, 2));
        Row(out, "Cpk", local.Optional(m.cpk, 2));
        Row(out, Tr("grenzwertig"), local.Integer(m.marginal));
        Row(out, Tr("außerhalb der Grenzen"), local.Integer(m.failed));
        out << "</table></div></div>\n";
    }
    out << "</section>\n";
}

void Slots(const LotReport& rep, const LocalText& local, std::ostream& out)
{
    out << "<section id=\"slots\"><h2>" << Html(Tr("Stationen und Plätze")) << "</h2>\n<table><thead><tr><th>"
        << Html(Tr("Station")) << "</th><th>" << Html(Tr("Platz")) << "</th><th class=\"n\">" << Html(Tr("Einheiten"))
        << "</th><th class=\"n\">" << Html(Tr("Bestanden")) << "</th><th class=\"n\">" << Html(Tr("Fehler"))
        << "</th><th class=\"n\">" << Html(Tr("Störungen")) << "</th><th class=\"n\">"
        << Html(Tr("Abgebrochen")) << "</th><th class=\"n\">" << Html(Tr("Ausbeute")) << "</th><th class=\"n\">"
        << Html(Tr("Zyklen")) << "</th><th>" << Html(Tr("auffällig")) << "</th></tr></thead><tbody>\n";
    for (const auto& s : rep.slotRows) {
        // A flagged slot is marked twice, by the row's class and by text in the last cell, so the
        // hint survives without the styling. The cycles cell shows a dash when there is no count,
        // while a count of 0 is printed.
        out << "<tr" << (s.flagged ? " class=\"flagged\"" : "") << "><td>" << Html(s.station) << "</td><td>"
            << Html(s.slot) << "</td><td class=\"n\">" << local.Integer(s.units) << "</td><td class=\"n\">"
            << local.Integer(s.passed) << "</td><td class=\"n\">" << local.Integer(s.failed) << "</td><td class=\"n\">"
            << local.Integer(s.errors) << "</td><td class=\"n\">" << local.Integer(s.aborted) << "</td><td class=\"n\">"
            << local.Percent(s.yield) << "</td><td class=\"n\">"
            << (s.cycles ? local.Integer(*s.cycles) : "–") << "</td><td>"
            << (s.flagged ? Html(Tr("Aufnahme prüfen")) : "") << "</td></tr>\n";
    }
    out << "</tbody></table></section>\n";
}

// Takes no report because it writes only the controls and the head of the table. The body stays
// empty; its rows are in the "units" part of PageData.
void Units(std::ostream& out)
{
    out << "<section class=\"units\" id=\"unit-list\"><h2>" << Html(Tr("Einheiten")) << "</h2>\n"
        << "<div class=\"tools\"><input id=\"units-filter\" type=\"search\" placeholder=\"" << Html(Tr("Filter"))
        << "\" aria-label=\"" << Html(Tr("Filter")) << "\"><select id=\"units-result\" aria-label=\""
        << Html(Tr("Ergebnis")) << "\"><option value=\"\">" << Html(Tr("alle Ergebnisse")) << "</option>";
    // Each value is the enum number found in the second place of a unit row; the empty value above
    // stands for all results. A new result has to be added here, in ResultText and in the
    // "results" texts of PageData.
    for (auto r : {LotReport::Result::Pass, LotReport::Result::Fail, LotReport::Result::Error,
                   LotReport::Result::Aborted})
        out << "<option value=\"" << static_cast<int>(r) << "\">" << Html(ResultText(r)) << "</option>";
    out << "</select><button id=\"units-back\" type=\"button\">" << Html(Tr("zurück"))
        << "</button><button id=\"units-next\" type=\"button\">" << Html(Tr("weiter"))
        << "</button><span id=\"units-page\"></span></div>\n<table id=\"units\"><thead><tr><th aria-sort=\"ascending\">"
        << Html(Tr("Zeit (UTC)")) << "</th><th>" << Html(Tr("Ergebnis")) << "</th><th>" << Html(Tr("Platz"))
        << "</th><th>" << Html(Tr("Etikett")) << "</th><th>" << Html(Tr("Fehlerschritt / Code")) << "</th><th>"
        << Html(Tr("Messwert außerhalb")) << "</th></tr></thead><tbody></tbody></table></section>\n";
}

} // namespace

void WriteHtmlReport(const LotReport& rep, const LocalText& local, const std::string& generator, std::ostream& out)
{
    // The test for no lots keeps the title bare, since Joined would otherwise add a dash.
    const std::string title = Tr("Losbericht") + (rep.lots.empty() ? "" : " " + Joined(rep.lots));
    out << "<!DOCTYPE html>\n<html lang=\"" << Html(local.language) << "\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<meta name=\"generator\" content=\"" << Html(generator) << "\">\n"
        << "<title>" << Html(title) << "</title>\n<style>\n@font-face { font-family: \"Vorlo Report Sans\"; src: "
        << "url(data:font/ttf;base64," << kPageFontBase64 << ") format(\"truetype\"); }\n"
        << kPageCss << "</style>\n</head>\n<body>\n"
        << "<h1>" << Html(title) << "</h1>\n";
    Summary(rep, local, out);
    out << "<div class=\"figures\"><div class=\"figure-block\"><h2>"
        << Html(rep.hourly ? Tr("Ausbeute und Durchsatz je Stunde")
                           : Tr("Ausbeute und Durchsatz je Abschnitt von Einheiten"))
        << "</h2>\n";
    // Without buckets the page has no chart-yield canvas. Both branches leave the block open for
    // the closing line that follows.
    if (rep.buckets.empty()) out << "<p class=\"none\">" << Html(Tr("Keine Einheiten")) << "</p>";
    else
        out << "<div class=\"chart\"><canvas id=\"chart-yield\" width=\"600\" height=\"260\" role=\"img\" aria-label=\""
            << Html(Tr("Ausbeute und Durchsatz")) << "\"></canvas></div>";
    out << "</div>\n";
    Failures(rep, local, out);
    out << "</div>\n";
    Measurements(rep, local, out);
    Slots(rep, local, out);
    Units(out);
    // Html is applied after Format, so it covers the generator text as well. The data element and
    // the canvases stand before the scripts, because an inline script runs as soon as it is parsed
    // and finds only what precedes it.
    out << "<footer>" << Html(Format(Tr("Erstellt von %s").c_str(), generator.c_str())) << "</footer>\n"
        << "<script type=\"application/json\" id=\"report-data\">" << ScriptJson(PageData(rep, local))
        << "</script>\n<script>\n" << kChartJs << "\n</script>\n<script>\n" << kPageJs << "</script>\n</body>\n</html>\n";
}

} // namespace vorlo::report
