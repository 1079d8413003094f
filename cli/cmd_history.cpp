#include "cli/cli_context.h"
#include "cli/service_args.h"
#include "cli/settings_output.h"
#include "common/translate.h"
#include "history/backlog.h"
#include "history/record_text.h"
#include "history/sqlite_store.h"
#include "history/store_factory.h"

#include <ostream>

namespace vorlo::cli {

namespace {

std::string HardwareIdError(const std::string& value)
{
    if (ParseNumberInRange(value, 0, 65535)) return {};
    return RangeError(0, 65535, value);
}

std::string SinceError(const std::string& value)
{
    if (history::ParseUtcDate(value)) return {};
    return Format(Tr("erwartet ein Datum JJJJ-MM-TT oder JJJJ-MM-TTThh:mm[:ss] (UTC), erhalten \"%s\"").c_str(),
                  value.c_str());
}

std::string RecordIdError(const std::string& value)
{
    bool digits = !value.empty() && value.size() <= 18;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    if (digits) return {};
    return Format(Tr("erwartet eine Eintragsnummer, erhalten \"%s\"").c_str(), value.c_str());
}

int UsageFault(CliContext& ctx, const std::string& message)
{
    ctx.MarkUsageFault();
    return ctx.Fail(ErrorCode::Usage, message);
}

// The store to read. A station pointed at a shared store sends its backlog
// first, so what it recorded while the server was away shows too.
std::unique_ptr<history::Store> OpenForReading(CliContext& ctx, const history::StoreLocation& location)
{
    std::vector<std::string> skipped;
    auto store = history::OpenStore(location, &skipped);
    for (const auto& s : skipped)
        ctx.err() << "vorlo history: "
                  << Format(Tr("Verlauf: %s ist unbrauchbar und bleibt unverändert; weiter in %s").c_str(), s.c_str(),
                            store->Name().c_str())
                  << "\n";
    if (location.kind == history::StoreLocation::Kind::Postgres) {
        try {
            auto local = history::OpenLocalStore(history::DefaultHistoryFile());
            const std::size_t sent = history::SendBacklog(*local, *store);
            if (sent > 0)
                ctx.log().Line(Format(Tr("Verlauf: %d zurückgehaltene Einträge gesendet").c_str(),
                                      static_cast<int>(sent)));
        } catch (const history::StoreError& e) {
            ctx.err() << "vorlo history: " << Format(Tr("Verlauf: Rückstand nicht gesendet: %s").c_str(), e.what())
                      << "\n";
        }
    }
    return store;
}

} // namespace

void HistoryGrammar(CommandGrammar& g, CommandArgs& a)
{
    g.Option("--device", TrNoop("HWID"), TrNoop("nur dieses Gerät (Hardware-ID)"), a.device, nullptr,
             HardwareIdError);
    g.Option("--operation", TrNoop("VORGANG"), TrNoop("nur dieser Vorgang (read, send, calibrate, flash ...)"),
             a.operation);
    g.Option("--since", TrNoop("DATUM"), TrNoop("nur ab diesem Zeitpunkt: JJJJ-MM-TT oder JJJJ-MM-TTThh:mm[:ss], UTC"), a.since, nullptr, SinceError);
    g.Switch("--failed", TrNoop("nur fehlgeschlagene Vorgänge"), a.failed);
    g.Switch("--csv", TrNoop("als CSV ausgeben"), a.csv);
    g.Note(TrNoop("--port ID zeigt nur die Vorgänge an diesem Adapter, --json gibt ein JSON-Dokument aus; "
                  "--history wählt den Verlauf."));
    auto show = g.Action("show", TrNoop("einen Eintrag mit allen Einzelheiten zeigen"), a.action);
    show.Word(TrNoop("ID"), TrNoop("die Nummer des Eintrags aus der Liste"), a.recordId,
              TrNoop("show erwartet eine Eintragsnummer"));
}

int RunHistory(CliContext& ctx, const CommandArgs& args)
{
    const GlobalOptions& o = ctx.options();
    if (ctx.Json() && args.csv) return UsageFault(ctx, Tr("--json und --csv schließen einander aus"));
    if (o.allPorts || o.ports.size() > 1) return UsageFault(ctx, Tr("--port nimmt hier genau eine Port-ID"));
    if (!args.recordId.empty()) {
        const std::string complaint = RecordIdError(args.recordId);
        if (!complaint.empty()) return UsageFault(ctx, complaint);
    }
    std::string error;
    const auto location = history::ParseStoreLocation(history::ChooseSetting(o.history, ""), error);
    if (location.kind == history::StoreLocation::Kind::Off)
        return UsageFault(ctx, Tr("Verlauf ist ausgeschaltet (--history off)"));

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
        filter.failedOnly = args.failed;
        const auto records = store->Query(filter);
        if (ctx.Json()) {
            auto list = nlohmann::ordered_json::array();
            for (const auto& r : records) list.push_back(history::RecordJson(r));
            ctx.SetResult({{"records", list}});
        } else if (args.csv) {
            ctx.out() << history::RecordCsv(records);
        } else {
            for (const auto& line : history::RecordTable(records)) ctx.out() << line << "\n";
        }
        return kExitOk;
    } catch (const history::StoreError& e) {
        return ctx.Fail(ErrorCode::Failed, e.what());
    }
}

} // namespace vorlo::cli
