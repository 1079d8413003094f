/*
 * Lists the cycle count, last maintenance and recent yield of each fixture of this station,
 * records that one was serviced, and opens the book a station's run counts into. Listing and
 * servicing both ask Location first and open the store only if it gives one; otherwise NoLocation
 * turns the reason into the exit status. A StoreError while they use the store ends as a Failed
 * result. Both answer either with one JSON result or with text, and control characters in names
 * are escaped only for the text.
 */
#include "cli/station_fixtures.h"

#include "common/slot_figures.h"
#include "common/text.h"
#include "common/translate.h"
#include "common/unit_figures.h"
#include "frontend/history_setting.h"
#include "history/record_text.h"
#include "history/store_factory.h"
#include "history/unit_summary.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <ostream>

namespace vorlo::cli {

namespace {

// The yield a fixture's wear shows in: its newest units.
constexpr std::size_t kRecentUnits = 100;

// An empty result has two causes, told apart by error: it holds text when the setting could not be
// parsed and stays empty when the history is off. Callers hand it on to NoLocation for that
// reason.
std::optional<history::StoreLocation> Location(CliContext& ctx, std::string& error)
{
    const auto location = history::ParseStoreLocation(frontend::ChooseSetting(ctx.options().history, ""), error);
    if (!error.empty()) return std::nullopt;
    if (location.kind == history::StoreLocation::Kind::Off) return std::nullopt;
    return location;
}

// A setting that cannot be parsed is a fault in the command line and ends with kExitUsage; a
// history that is switched off is an ordinary failure.
int NoLocation(CliContext& ctx, const std::string& error)
{
    if (!error.empty()) {
        ctx.MarkUsageFault();
        return ctx.Fail(ErrorCode::Usage, error, kExitUsage);
    }
    return ctx.Fail(ErrorCode::Failed, CyclesNotKept());
}

SlotFigures RecentFigures(history::Store& store, const std::string& station, std::uint32_t portId)
{
    history::Filter f;
    f.operation = history::kStationUnitOperation;
    f.station = station;
    f.portId = portId;
    f.limit = kRecentUnits;
    SlotFigures figures;
    store.Each(f, [&](const history::Record& r) {
        // Exceptions are off here, so malformed details give a discarded value instead of a throw.
        // Such a record, like one without a result string, is judged by its ok flag alone and
        // counts as "pass" or "error".
        const auto d = nlohmann::json::parse(r.details, nullptr, false);
        const std::string result = d.is_object() && d.contains("result") && d["result"].is_string()
                                       ? d["result"].get<std::string>()
                                       : (r.ok ? "pass" : "error");
        figures.Add(result, r.errorCode);
    });
    return figures;
}

} // namespace

std::string CyclesNotKept()
{
    return Tr("Zyklen der Aufnahmen werden nicht gezählt: der Verlauf ist ausgeschaltet (--history off)");
}

std::string FixturePortError(const std::string& value)
{
    // The same parse and bound as in FixtureServiced, which dereferences the number without a
    // check of its own.
    if (ParseUnsigned(value, 0xFFFFFFFFu)) return {};
    return Format(Tr("erwartet eine Port-ID (0 bis 4294967295), erhalten \"%s\"").c_str(), value.c_str());
}

// The text of a parse error is dropped: a setting that cannot be parsed, a switched-off history
// and a build without SQLite all set *off and return null. off is written on every call, so it
// must point to a bool.
std::unique_ptr<history::FixtureBook> OpenFixtureBook(const GlobalOptions& options, history::FixtureBook::Warn warn,
                                                      bool* off)
{
    std::string error;
    const auto location = history::ParseStoreLocation(frontend::ChooseSetting(options.history, ""), error);
    *off = !error.empty() || location.kind == history::StoreLocation::Kind::Off || !history::HasSqlite();
    if (*off) return nullptr;
    return std::make_unique<history::FixtureBook>(location, history::StationName(), std::move(warn));
}

// recipe may be null: slots then go by their port ID and have no limit.
int ListFixtures(CliContext& ctx, const station::Recipe* recipe)
{
    std::string error;
    const auto location = Location(ctx, error);
    if (!location) return NoLocation(ctx, error);
    try {
        auto store = history::OpenForReading(*location);
        const std::string station = history::StationName();
        std::map<std::uint32_t, history::FixtureCount> fixtures;
        for (auto& f : store->Fixtures(station)) fixtures[f.portId] = f;
        // emplace leaves an existing entry alone, so a fixture already counted keeps its cycles
        // and maintenance; only slots without a count are added.
        if (recipe)
            for (const auto& [id, name] : recipe->slotNames) fixtures.emplace(id, history::FixtureCount{station, id});
        auto list = nlohmann::ordered_json::array();
        std::vector<std::vector<std::string>> rows = {
            {Tr("Port-ID"), Tr("Platz"), Tr("Zyklen"), Tr("Grenze"), Tr("Gewartet"), Tr("Ausbeute (letzte 100)")}};
        for (const auto& [id, f] : fixtures) {
            const SlotFigures recent = RecentFigures(*store, station, id);
            const std::string slot = recipe ? recipe->SlotName(id) : std::to_string(id);
            const auto limit = recipe ? recipe->CycleLimit(id) : std::nullopt;
            // The yield comes in tenths, so 818 is written to the JSON as 81.8. Without a yield
            // the key stays, with null as its value.
            const auto yield = recent.YieldTenths();
            list.push_back({{"portId", id},
                            {"slot", slot},
                            {"cycles", f.cycles},
                            {"limit", limit ? nlohmann::ordered_json(*limit) : nullptr},
                            {"servicedMs", f.servicedMs ? nlohmann::ordered_json(*f.servicedMs) : nullptr},
                            {"servicedBy", f.servicedBy},
                            {"recentUnits", recent.units},
                            {"recentYield", yield ? nlohmann::ordered_json(static_cast<double>(*yield) / 10.0)
                                                  : nullptr}});
            const std::string serviced =
                f.servicedMs ? Format(Tr("%s von %s").c_str(), history::UtcText(*f.servicedMs).c_str(),
                                      f.servicedBy.c_str())
                             : std::string("–");
            // Errors count against the yield just as failures do; the number in brackets tells how
            // many units it rests on.
            rows.push_back({std::to_string(id), ControlsEscaped(slot), std::to_string(f.cycles),
                            limit ? std::to_string(*limit) : std::string("–"), ControlsEscaped(serviced),
                            YieldText(recent.passed, recent.failed + recent.errors) +
                                Format(" (%lld)", static_cast<long long>(recent.units))});
        }
        // Answered before the check for an empty map, so with JSON a station without fixtures
        // gives an empty list, not a sentence.
        if (ctx.Json()) {
            ctx.SetResult({{"station", station}, {"fixtures", list}});
            return kExitOk;
        }
        std::ostream& out = ctx.out();
        out << Format(Tr("Aufnahmen der Station %s:").c_str(), ControlsEscaped(station).c_str()) << "\n";
        if (fixtures.empty()) {
            out << Tr("noch keine Zyklen gezählt") << "\n";
            return kExitOk;
        }
        // Widths are measured as displayed, not in bytes, since "–" takes three bytes in UTF-8 but
        // one column. The headings are the first row and so count as well.
        std::vector<std::size_t> widths(rows.front().size(), 0);
        for (const auto& r : rows)
            for (std::size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], history::DisplayWidth(r[i]));
        for (const auto& r : rows) {
            std::string line;
            for (std::size_t i = 0; i < r.size(); ++i) {
                line += r[i];
                // Pads to the column's width plus a gap of two: in a column 7 wide, "12" is
                // followed by 7 - 2 + 2 = 7 spaces. The last cell gets none, so no line ends in
                // padding.
                if (i + 1 < r.size()) line += std::string(widths[i] - history::DisplayWidth(r[i]) + 2, ' ');
            }
            out << line << "\n";
        }
        return kExitOk;
    } catch (const history::StoreError& e) {
        return ctx.Fail(ErrorCode::Failed, e.what());
    }
}

int FixtureServiced(CliContext& ctx, const CommandArgs& args)
{
    std::string error;
    const auto location = Location(ctx, error);
    if (!location) return NoLocation(ctx, error);
    // The value must have passed FixturePortError before this call, as an empty optional must not
    // be dereferenced.
    const auto port = static_cast<std::uint32_t>(*ParseUnsigned(args.fixtureServiced, 0xFFFFFFFFu));
    const std::string by = args.operatorName.empty() ? history::OperatorName() : args.operatorName;
    // Wall-clock time, because the stamp is stored and shown in later runs.
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    try {
        auto store = history::OpenStore(*location);
        store->MarkFixtureServiced(history::StationName(), port, nowMs, by);
    } catch (const history::StoreError& e) {
        return ctx.Fail(ErrorCode::Failed, e.what());
    }
    // Reached only when the store took the entry without throwing, so success is not reported for
    // a count that was not restarted.
    if (ctx.Json()) {
        ctx.SetResult({{"portId", port}, {"servicedMs", nowMs}, {"servicedBy", by}});
        return kExitOk;
    }
    ctx.out() << Format(Tr("Aufnahme an port-ID %lu gewartet von %s: die Zyklen beginnen neu bei 0").c_str(),
                        static_cast<unsigned long>(port), ControlsEscaped(by).c_str())
              << "\n";
    return kExitOk;
}

} // namespace vorlo::cli
