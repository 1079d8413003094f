#include "cli/cli_context.h"
#include "common/closest_word.h"
#include "cli/service_args.h"
#include "cli/settings_output.h"
#include "common/translate.h"
#include "frontend/history_setting.h"
#include "history/backlog.h"
#include "history/measurement_summary.h"
#include "history/record_text.h"
#include "history/sqlite_store.h"
#include "history/store_factory.h"
#include "history/unit_summary.h"
#include "station/step.h"
#include "report/report_run.h"

#include <ostream>

namespace vorlo::cli {

namespace {

// A terminal's worth: a station's history grows by thousands a day.
constexpr std::size_t kDefaultLimit = 50;

// Accepts 0 to 65535, the range of an unsigned 16-bit number, and returns the complaint otherwise,
// so "70000" is refused. RunHistory parses the same text again with the same bounds and
// dereferences the result unchecked, so the two ranges must stay in step.
std::string HardwareIdError(const std::string& value)
{
    if (ParseNumberInRange(value, 0, 65535)) return {};
    return RangeError(0, 65535, value);
}

// Uses the parser that later fills sinceMs and untilMs, so a value that passes here also yields a
// bound for the filter.
std::string SinceError(const std::string& value)
{
    if (history::ParseUtcDate(value)) return {};
    return Format(Tr("erwartet ein Datum JJJJ-MM-TT oder JJJJ-MM-TTThh:mm[:ss] (UTC), erhalten \"%s\"").c_str(),
                  value.c_str());
}

// What both programs record, for a mistyped --operation.
const std::vector<std::string>& KnownOperations()
{
    static const std::vector<std::string> names = {
        "identify",    "read",        "save",          "send",        "diff",        "calibrate",
        "info",        "version",     "watch",         "poll",        "test-output", "eeprom read",
        "eeprom write", "eeprom dump", "eeprom restore", "flash",     "update",      "disconnect",
        "station-start", "station-unit", "station-stop"};
    return names;
}

std::string OperationError(const std::string& value)
{
    // The match is exact, including case and the inner space of names such as "eeprom read".
    for (const auto& name : KnownOperations())
        if (name == value) return {};
    std::string complaint = Format(Tr("unbekannter Vorgang \"%s\"").c_str(), value.c_str());
    // The suggestion is appended only when a close enough word exists; otherwise the complaint
    // ends after the unknown name.
    if (const auto closest = ClosestWord(value, KnownOperations()))
        complaint += Format(Tr("; gemeint ist wohl \"%s\"").c_str(), closest->c_str());
    return complaint;
}

std::string ByError(const std::string& value)
{
    if (value == "slot") return {};
    return Format(Tr("erwartet \"slot\", erhalten \"%s\"").c_str(), value.c_str());
}

// The summary with its per-slot table (--by slot).
void SummaryBySlot(CliContext& ctx, history::Store& store, const history::UnitSummary& summary,
                   nlohmann::ordered_json& json)
{
    const auto slots = summary.Slots(store.Fixtures(""));
    if (ctx.Json()) {
        json["slots"] = history::SlotTableJson(slots);
        return;
    }
    ctx.out() << Tr("Nach Platz:") << "\n";
    for (const auto& line : history::SlotTableLines(slots)) ctx.out() << "  " << line << "\n";
}

// Zero is refused, because RunHistory uses a limit of 0 for --all. The upper bound is repeated
// where the text is converted and has to match.
std::string LimitError(const std::string& value)
{
    if (ParseNumberInRange(value, 1, 1000000000)) return {};
    return RangeError(1, 1000000000, value);
}

std::string RecordIdError(const std::string& value)
{
    // Eighteen digits keep std::stoll in RunHistory from overflowing: the largest such number,
    // 999999999999999999, is below the 64-bit maximum of about 9.22e18. An empty text, a sign or a
    // space is refused as well.
    bool digits = !value.empty() && value.size() <= 18;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    if (digits) return {};
    return Format(Tr("erwartet eine Eintragsnummer, erhalten \"%s\"").c_str(), value.c_str());
}

std::string FileNameError(const std::string& value)
{
    if (!value.empty()) return {};
    return Tr("erwartet einen Dateinamen, erhalten einen leeren Text");
}

int UsageFault(CliContext& ctx, const std::string& message)
{
    // Marks the fault before reporting it, and returns the exit code of Fail so callers can return
    // this call directly.
    ctx.MarkUsageFault();
    return ctx.Fail(ErrorCode::Usage, message);
}

// The store to read. A station pointed at a shared store sends its backlog
// first (every file of its chain), so what it recorded while the server was
// away shows too.
std::unique_ptr<history::Store> OpenForReading(CliContext& ctx, const history::StoreLocation& location)
{
    for (const auto& line : history::LocationWarnings(location)) ctx.err() << "vorlo history: " << line << "\n";
    std::vector<std::string> skipped;
    auto store = history::OpenForReading(location, &skipped);
    for (const auto& s : skipped)
        ctx.err() << "vorlo history: "
                  << Format(Tr("Verlauf: %s ist unbrauchbar und wird nicht gelesen").c_str(), s.c_str()) << "\n";
    if (location.kind == history::StoreLocation::Kind::Postgres) {
        try {
            const auto report = history::SendBacklogChain(history::DefaultHistoryFile(), *store);
            for (const auto& line : report.rejected) ctx.err() << "vorlo history: " << line << "\n";
            for (const auto& why : report.skipped)
                ctx.err() << "vorlo history: " << Format(Tr("Verlauf: Rückstand nicht gesendet: %s").c_str(), why.c_str())
                          << "\n";
            for (const auto& line : history::BacklogLines(report, history::RedactedLocation(location)))
                ctx.log().Line(line);
        } catch (const history::StoreError& e) {
            ctx.err() << "vorlo history: " << Format(Tr("Verlauf: Rückstand nicht gesendet: %s").c_str(), e.what())
                      << "\n";
        }
    }
    return store;
}

// The lot report: every file asked for, from one read of the store.
int Report(CliContext& ctx, const CommandArgs& args, history::Store& store, const history::Filter& filter)
{
    const report::ReportFiles files{args.reportHtml, args.reportJunit, args.reportCsv};
    const auto outcome = report::WriteReport(store, filter, files, ctx.options().language,
                                             std::string("vorlo ") + VORLO_VERSION);
    if (!outcome.ok) return ctx.Fail(ErrorCode::Failed, outcome.error);
    const auto& r = outcome.report;
    if (ctx.Json()) {
        nlohmann::ordered_json written = nlohmann::ordered_json::object();
        if (!files.html.empty()) written["html"] = files.html;
        if (!files.junit.empty()) written["junit"] = files.junit;
        if (!files.csv.empty()) written["csv"] = files.csv;
        ctx.SetResult({{"report",
                        {{"files", written},
                         {"units", r.units},
                         {"passed", r.passed},
                         {"failed", r.failed},
                         {"errors", r.errors},
                         {"aborted", r.aborted}}}});
        return kExitOk;
    }
    for (const std::string* path : {&files.html, &files.junit, &files.csv})
        if (!path->empty())
            ctx.log().Line(Format(Tr("Bericht: %s geschrieben (%lld Einheiten)").c_str(), path->c_str(),
                                  static_cast<long long>(r.units)));
    return kExitOk;
}

} // namespace

void HistoryGrammar(CommandGrammar& g, CommandArgs& a)
{
    g.Option("--device", TrNoop("HWID"), TrNoop("nur dieses Gerät (Hardware-ID)"), a.device, nullptr,
             HardwareIdError);
    g.Option("--operation", TrNoop("VORGANG"), TrNoop("nur dieser Vorgang (read, send, calibrate, flash ...)"),
             a.operation, nullptr, OperationError);
    g.Option("--since", TrNoop("DATUM"), TrNoop("nur ab diesem Zeitpunkt: JJJJ-MM-TT oder JJJJ-MM-TTThh:mm[:ss], UTC"), a.since, nullptr, SinceError);
    g.Option("--until", TrNoop("DATUM"), TrNoop("nur vor diesem Zeitpunkt: JJJJ-MM-TT oder JJJJ-MM-TTThh:mm[:ss], UTC"), a.until, nullptr, SinceError);
    g.Option("--station", TrNoop("NAME"), TrNoop("nur die Vorgänge dieser Station (Rechnername)"), a.station);
    g.Option("--operator", TrNoop("NAME"), TrNoop("nur die Vorgänge dieses Benutzers"), a.operatorName);
    g.Option("--lot", TrNoop("LOS"), TrNoop("nur die Einträge dieses Loses einer Produktionsstation"), a.lot, nullptr,
             LotError);
    g.Switch("--failed", TrNoop("nur fehlgeschlagene Vorgänge"), a.failed);
    g.Switch("--include-simulated", TrNoop("auch Vorgänge am Simulator zeigen"), a.includeSimulated);
    g.Option("--limit", TrNoop("N"), TrNoop("die neuesten N Einträge (ohne: 50)"), a.limit, nullptr, LimitError);
    g.Switch("--all", TrNoop("alle Einträge"), a.all);
    g.Switch("--csv", TrNoop("als CSV ausgeben"), a.csv);
    g.Switch("--summary",
             TrNoop("die Einheiten der Produktionsstation zählen statt sie aufzulisten: Ausbeute und Ausfälle, "
                    "über alle passenden Einträge (nicht mit --limit, --all oder --csv)"),
             a.summary);
    g.Option("--by", TrNoop("slot"), TrNoop("mit --summary: die Zahlen je Platz (Einheiten, Ausbeute, Zyklen, auffällig)"),
             a.by, nullptr, ByError);
    g.Note(TrNoop("--port ID zeigt nur die Vorgänge an diesem Adapter, --json gibt ein JSON-Dokument aus; "
                  "--history wählt den Verlauf."));
    g.Action("migrate",
             TrNoop("die Tabellen des Verlaufs anlegen oder auf den Stand dieses Programms bringen "
                    "(einmal, als Eigentümer der Datenbank)"),
             a.action);
    auto show = g.Action("show", TrNoop("einen Eintrag mit allen Einzelheiten zeigen"), a.action);
    show.Word(TrNoop("ID"), TrNoop("die Nummer des Eintrags aus der Liste"), a.recordId,
              TrNoop("show erwartet eine Eintragsnummer"));
    auto report = g.Action("report",
                           TrNoop("den Bericht der Einheiten schreiben, die die Filter wählen (ein Los, eine Schicht, "
                                  "eine Linie): eine HTML-Seite, JUnit-XML, CSV"),
                           a.action);
    report.Option("--out", TrNoop("DATEI.html"),
                  TrNoop("die Seite des Berichts: eine Datei mit allem, was sie braucht, auch ohne Netz zu öffnen"),
                  a.reportHtml, nullptr, FileNameError);
    report.Option("--junit", TrNoop("DATEI.xml"), TrNoop("jede Einheit als JUnit-Testfall, je Los eine Testsuite"),
                  a.reportJunit, nullptr, FileNameError);
    report.Option("--csv", TrNoop("DATEI.csv"), TrNoop("eine Zeile je Einheit und Messwert"), a.reportCsv, nullptr,
                  FileNameError);
}

int RunHistory(CliContext& ctx, const CommandArgs& args)
{
    const GlobalOptions& o = ctx.options();
    if (ctx.Json() && args.csv) return UsageFault(ctx, Tr("--json und --csv schließen einander aus"));
    if (args.all && !args.limit.empty()) return UsageFault(ctx, Tr("--all und --limit schließen einander aus"));
    if (args.summary) {
        if (args.csv) return UsageFault(ctx, Tr("--summary und --csv schließen einander aus"));
        if (args.all || !args.limit.empty())
            return UsageFault(ctx, Tr("--summary zählt alle passenden Einträge; --limit und --all passen nicht dazu"));
        if (!args.operation.empty() && args.operation != history::kStationUnitOperation)
            return UsageFault(ctx, Format(Tr("--summary zählt nur \"%s\"-Einträge, erhalten --operation \"%s\"").c_str(),
                                          history::kStationUnitOperation, args.operation.c_str()));
    }
    if (!args.by.empty() && !args.summary) return UsageFault(ctx, Tr("--by gilt nur mit --summary"));
    if (o.allPorts || o.ports.size() > 1) return UsageFault(ctx, Tr("--port nimmt hier genau eine Port-ID"));
    if (args.action == "report") {
        if (args.reportHtml.empty() && args.reportJunit.empty() && args.reportCsv.empty())
            return UsageFault(ctx, Tr("report erwartet --out DATEI.html, --junit DATEI.xml oder --csv DATEI.csv"));
        if (args.summary || args.csv || args.all || !args.limit.empty())
            return UsageFault(ctx, Tr("report liest alle passenden Einheiten; --summary, --csv, --limit und --all "
                                      "passen nicht dazu (die CSV-Datei nennt --csv nach report)"));
        if (!args.operation.empty() && args.operation != history::kStationUnitOperation)
            return UsageFault(ctx, Format(Tr("report liest nur \"%s\"-Einträge, erhalten --operation \"%s\"").c_str(),
                                          history::kStationUnitOperation, args.operation.c_str()));
    }
    if (!args.recordId.empty()) {
        const std::string complaint = RecordIdError(args.recordId);
        if (!complaint.empty()) return UsageFault(ctx, complaint);
    }
    std::string error;
    const auto location = history::ParseStoreLocation(frontend::ChooseSetting(o.history, ""), error);
    if (!error.empty()) return UsageFault(ctx, error);
    if (location.kind == history::StoreLocation::Kind::Off)
        return UsageFault(ctx, Tr("Verlauf ist ausgeschaltet (--history off)"));

    if (args.action == "migrate") {
        try {
            const int version = history::MigrateStore(location);
            ctx.log().Line(Format(Tr("Verlauf: %s hat Schema %d").c_str(), history::RedactedLocation(location).c_str(),
                                  version));
            return kExitOk;
        } catch (const history::StoreError& e) {
            return ctx.Fail(ErrorCode::Failed, e.what());
        }
    }
    try {
        auto store = OpenForReading(ctx, location);
        if (args.action == "show") {
            const auto record = store->Find(std::stoll(args.recordId));
            if (!record) {
                return ctx.Fail(ErrorCode::Failed, Format(Tr("kein Eintrag %s in %s").c_str(), args.recordId.c_str(),
                                                          store->Name().c_str()));
            }
            if (ctx.Json()) ctx.SetResult({{"record", history::RecordJson(*record)}});
            else
                for (const auto& line : history::RecordLines(*record)) ctx.out() << line << "\n";
            return kExitOk;
        }
        history::Filter filter;
        if (!args.device.empty()) filter.hardwareId = static_cast<std::uint32_t>(*ParseNumberInRange(args.device, 0, 65535));
        filter.portId = o.portId;
        filter.operation = args.operation;
        if (!args.since.empty()) filter.sinceMs = history::ParseUtcDate(args.since);
        if (!args.until.empty()) filter.untilMs = history::ParseUtcDate(args.until);
        filter.station = args.station;
        filter.user = args.operatorName;
        filter.lot = args.lot;
        filter.failedOnly = args.failed;
        // A lot names its units exactly, on the simulator as on a line.
        filter.includeSimulated = args.includeSimulated || !args.lot.empty();
        filter.limit = args.all            ? 0
                       : args.limit.empty() ? kDefaultLimit
                                            : static_cast<std::size_t>(*ParseNumberInRange(args.limit, 1, 1000000000));
        if (args.action == "report") return Report(ctx, args, *store, filter);
        if (args.summary) {
            filter.operation = history::kStationUnitOperation;
            filter.limit = 0;
            history::UnitSummary summary;
            summary.stepOrder = station::StepRank;
            store->Each(filter, [&](const history::Record& r) { summary.Add(r); });
            nlohmann::ordered_json json = history::UnitSummaryJson(summary, args.lot);
            if (!ctx.Json())
                for (const auto& line : history::UnitSummaryLines(summary, args.lot)) ctx.out() << line << "\n";
            if (args.by == "slot") SummaryBySlot(ctx, *store, summary, json);
            const auto measured = store->MeasurementSummary(filter);
            if (ctx.Json())
                ctx.SetResult({{"summary", json}, {"measurements", history::MeasurementSummaryJson(measured)}});
            else
                for (const auto& line : history::MeasurementSummaryLines(measured)) ctx.out() << line << "\n";
        } else if (ctx.Json()) {
            auto list = nlohmann::ordered_json::array();
            store->Each(filter, [&](const history::Record& r) { list.push_back(history::RecordJson(r)); });
            ctx.SetResult({{"records", list}});
        } else if (args.csv) {
            ctx.out() << history::RecordCsvHead();
            store->Each(filter, [&](const history::Record& r) { ctx.out() << history::RecordCsvLine(r); });
        } else {
            ctx.out() << history::RecordTableHead() << "\n";
            std::size_t shown = 0;
            store->Each(filter, [&](const history::Record& r) {
                ctx.out() << history::RecordTableLine(r) << "\n";
                ++shown;
            });
            if (shown == 0 && !filter.includeSimulated) {
                history::Filter everything = filter;
                everything.includeSimulated = true;
                everything.limit = 0;
                std::size_t hidden = 0;
                store->Each(everything, [&](const history::Record& r) { hidden += r.simulated ? 1 : 0; });
                if (hidden > 0) ctx.out() << history::HiddenSimulatedLine(hidden) << "\n";
            }
        }
        return kExitOk;
    } catch (const history::StoreError& e) {
        return ctx.Fail(ErrorCode::Failed, e.what());
    }
}

} // namespace vorlo::cli
