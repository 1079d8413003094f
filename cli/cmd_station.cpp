#include "cli/cmd_station.h"

#include "cli/interrupt.h"
#include "cli/hidden_typing.h"
#include "cli/label_feed.h"
#include "cli/station_fixtures.h"
#include "cli/operation_recording.h"
#include "cli/settings_output.h"
#include "cli/station_board.h"
#include "cli/terminal.h"
#include "common/translate.h"
#include "frontend/station_start.h"
#include "history/recorder.h"
#include "station/station.h"

#include <iostream>
#include <mutex>
#include <ostream>

namespace vorlo::cli {

namespace {

int RecipeRefused(CliContext& ctx, const station::LoadedRecipe& loaded)
{
    for (std::size_t i = 1; i < loaded.problems.size(); ++i) ctx.err() << loaded.problems[i].message << "\n";
    const station::RecipeProblem& first = loaded.problems.front();
    const std::string reason = loaded.problems.size() > 1
                                   ? Format(Tr("%s (und %d weitere Probleme)").c_str(), first.message.c_str(),
                                            static_cast<int>(loaded.problems.size()) - 1)
                                   : first.message;
    auto problems = nlohmann::ordered_json::array();
    for (const auto& p : loaded.problems)
        problems.push_back({{"code", std::string(ErrorCodeName(p.code))}, {"message", p.message}});
    ctx.SetResult({{"problems", problems}});
    return ctx.Fail(first.code, reason);
}

int RecipeChecked(CliContext& ctx, const station::Recipe& recipe)
{
    if (ctx.Json()) {
        nlohmann::ordered_json j{
            {"recipe", recipe.name}, {"recipeSha256", recipe.sha256}, {"steps", station::StepNames(recipe.Steps())}};
        if (recipe.firmware)
            j["firmware"] = {{"file", recipe.firmware->file},
                             {"sha256", recipe.firmware->sha256},
                             {"version", recipe.firmware->version},
                             {"blocks", recipe.firmware->blocks}};
        ctx.SetResult(std::move(j));
        return kExitOk;
    }
    std::string steps;
    for (const auto& s : station::StepNames(recipe.Steps())) steps += (steps.empty() ? "" : ", ") + s;
    std::ostream& out = ctx.out();
    out << Format(Tr("Rezept in Ordnung: %s (SHA-256 %s)").c_str(), recipe.name.c_str(), recipe.sha256.c_str()) << "\n";
    out << Format(Tr("Schritte: %s").c_str(), steps.c_str()) << "\n";
    if (recipe.firmware)
        out << Format(Tr("Firmware %s aus %s, %d Blöcke").c_str(),
                      station::VersionNumberText(recipe.firmware->version).c_str(), recipe.firmware->file.c_str(),
                      recipe.firmware->blocks)
            << "\n";
    return kExitOk;
}

// "90", "90s", "15m", "8h": the station's --for.
std::optional<double> DurationMs(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (...) {
        return std::nullopt;
    }
    const std::string unit = text.substr(used);
    double scale = 0;
    if (unit.empty() || unit == "s") scale = 1000.0;
    else if (unit == "m" || unit == "min") scale = 60000.0;
    else if (unit == "h") scale = 3600000.0;
    if (scale == 0 || !(value > 0) || value > 1e6) return std::nullopt;
    return value * scale;
}

// What the command line asked for that a station cannot do: every slot
// talks through a simulator and an adapter of its own.
std::string Unsupported(const GlobalOptions& options)
{
    if (!options.simStatePath.empty())
        return Tr("--sim-state gilt nicht für station: jedes Gerät eines Platzes beginnt frisch");
    if (!options.tracePath.empty())
        return Tr("--trace gilt nicht für station: jeder Platz spricht über einen eigenen Adapter; --trace zeichnet "
                  "die Befehle an einem Gerät auf");
    return {};
}

// Passes the station's events to the board and adds the command line's own
// notices among them, in the stream's order.
class Notices final : public station::StationListener {
public:
    explicit Notices(station::StationListener& board) : board_(board) {}
    void OnEvent(const station::StationEvent& event) override
    {
        std::lock_guard guard(lock_);
        lastMs_ = event.ms;
        board_.OnEvent(event);
    }
    void Say(const std::string& message)
    {
        std::lock_guard guard(lock_);
        station::StationEvent notice;
        notice.kind = station::StationEvent::Kind::Notice;
        notice.ms = lastMs_;
        notice.message = message;
        board_.OnEvent(notice);
    }

private:
    station::StationListener& board_;
    std::mutex lock_;
    double lastMs_ = 0.0;
};

// The station's status, said once on standard error: it could not run, it
// tested no unit, its units were interrupted, a unit did not pass, or the
// records a required history needs were lost.
int StationEnd(CliContext& ctx, const station::StationSummary& summary, const std::string& driverError,
               int recordsLost, bool outputClosed)
{
    if (summary.code) return ctx.Fail(*summary.code, driverError.empty() ? summary.message : driverError);
    // A station that tested nothing did not see every unit pass (unless a
    // required history stopped it before its first unit: that says why).
    if (summary.ranNoUnit && !summary.interrupted && recordsLost == 0) {
        const std::string why = outputClosed ? Tr("die Ausgabe ist geschlossen (kein Leser mehr)") : summary.noUnitReason;
        return ctx.Fail(ErrorCode::NoUnit, Format(Tr("kein Gerät geprüft: %s").c_str(), why.c_str()), kExitNoUnit);
    }
    if (summary.interrupted)
        return ctx.Fail(ErrorCode::Interrupted, Tr("laufende Geräte wurden unterbrochen; sie sind neu zu prüfen"),
                        kExitInterrupted);
    const station::Tally& t = summary.tally;
    if (t.failed + t.errors + t.aborted > 0)
        return ctx.Fail(ErrorCode::Failed, Format(Tr("%d von %d Geräten nicht bestanden").c_str(),
                                                  t.failed + t.errors + t.aborted, t.Finished()));
    if (recordsLost > 0)
        return ctx.FailOnHistory(Format(Tr("%d Einträge im Verlauf wurden weder gespeichert noch zurückgehalten "
                                           "(--history-required)").c_str(),
                                        recordsLost));
    return kExitOk;
}

} // namespace

std::string DurationError(const std::string& value)
{
    if (DurationMs(value)) return {};
    return Format(Tr("erwartet eine Dauer wie 90s, 15m oder 8h, erhalten \"%s\"").c_str(), value.c_str());
}

int RunStation(CliContext& ctx, const CommandArgs& args)
{
    const GlobalOptions& options = ctx.options();
    // A refusal before the first event is one JSON document; a first Ctrl-C
    // is how a station is meant to end, and its own status says how it did.
    ctx.DocumentUntilStream(args.jsonStream);
    ctx.InterruptEndsNormally();
    if (const std::string refused = Unsupported(options); !refused.empty()) {
        ctx.MarkUsageFault();
        return ctx.Fail(ErrorCode::Usage, refused, kExitUsage);
    }
    if (!args.fixtureServiced.empty()) return FixtureServiced(ctx, args);
    if (args.file.empty()) {
        if (args.fixtures) return ListFixtures(ctx, nullptr);
        ctx.MarkUsageFault();
        return ctx.Fail(ErrorCode::Usage, Tr("station braucht ein REZEPT"), kExitUsage);
    }
    const station::LoadedRecipe loaded = station::LoadRecipe(args.file);
    if (!loaded.ok()) return RecipeRefused(ctx, loaded);
    if (args.check) return RecipeChecked(ctx, loaded.recipe);
    if (args.fixtures) return ListFixtures(ctx, &loaded.recipe);

    std::ostream& out = ctx.out();
    std::ostream& err = ctx.err();
    const bool json = args.jsonStream;
    if (const std::string warning = frontend::SerialGrabberWarning(options.simulated); !warning.empty())
        err << "vorlo station: " << warning << "\n";
    const std::unique_ptr<station::StationClock> clock = frontend::MakeStationClock(options.virtualTime);
    const std::string operatorName = frontend::StationOperator(args.operatorName);

    history::Recorder* const recorder = ctx.recorder();
    // A required history that loses a record stops the station taking units.
    const bool required = options.historyRequired && recorder != nullptr;
    station::StationSetup setup;
    setup.recipe = loaded.recipe;
    setup.clock = clock.get();
    setup.units = args.units;
    setup.forMs = DurationMs(args.duration).value_or(0.0);
    setup.recorder = recorder;
    setup.records.program = "vorlo";
    setup.records.lot = args.lot;
    setup.records.operatorName = operatorName;
    setup.records.simulated = options.simulated;
    setup.retest = args.retest;
    bool cyclesOff = false;
    const auto fixtureBook = OpenFixtureBook(
        options, [&err](const std::string& line) { err << "vorlo station: " << line << "\n"; }, &cyclesOff);
    if (fixtureBook) {
        setup.fixtureCycles = [book = fixtureBook.get()](std::uint32_t port) { return book->Cycles(port); };
        setup.countFixtureCycle = [book = fixtureBook.get()](std::uint32_t port) { return book->AddCycle(port); };
    }
    DriverChoice choice;
    choice.simulated = options.simulated;
    choice.scenarioPath = options.scenarioPath;
    frontend::StationDrivers drivers(choice);
    setup.makeDriver = drivers.Maker();

    const StationBoard::Form form = json                ? StationBoard::Form::JsonLines
                                    : IsTerminal(out) ? StationBoard::Form::Terminal
                                                      : StationBoard::Form::Lines;
    StationBoard board(out, form, loaded.recipe, args.lot, operatorName, args.sound);
    Notices notices(board);
    ctx.DocumentUntilStream(false);
    // A maintenance limit means nothing without the counts.
    const bool limits = loaded.recipe.cycles || !loaded.recipe.slotCycles.empty();
    if (cyclesOff && limits) notices.Say(CyclesNotKept());
    std::unique_ptr<LabelFeed> labels;
    std::unique_ptr<HiddenTyping> quietScans;
    if (args.labels) {
        // Labels typed (or scanned) on the board's own terminal are shown
        // on the board, not echoed over it.
        if (form == StationBoard::Form::Terminal) quietScans = std::make_unique<HiddenTyping>();
        labels = std::make_unique<LabelFeed>(std::cin);
    }
    station::Station* running = nullptr;

    // Ctrl-C stops taking units, a second one interrupts the running ones;
    // a lost terminal or a closed output only stops taking units.
    bool told = false;
    bool historyTold = false;
    bool outputClosed = false;
    setup.stopLevel = [&] {
        int level = 0;
        if (labels && running)
            for (auto& label : labels->Take()) {
                // Told before the station has it: the unit it starts with it comes after.
                board.LabelWaiting(label);
                running->AddLabel(std::move(label));
            }
        if (!outputClosed && !out.good()) {
            // Nobody sees the results any more (a pipe whose reader left):
            // units started now would pass unseen.
            outputClosed = told = true;
            err << "vorlo station: "
                << Tr("die Ausgabe ist geschlossen (kein Leser mehr); Station nimmt keine neuen Geräte mehr an, "
                      "laufende enden noch")
                << "\n";
        }
        if (outputClosed) level = 1;
        if (required && recorder->LostCount() > 0) {
            if (!historyTold) {
                historyTold = true;
                const std::string line = Tr("Verlauf: ein Eintrag wurde weder gespeichert noch zurückgehalten "
                                            "(--history-required); die Station nimmt keine neuen Geräte mehr an, "
                                            "laufende enden noch");
                // A terminal board says it above itself, where it stays readable.
                if (form != StationBoard::Form::Terminal) err << "vorlo station: " << line << "\n";
                notices.Say(line);
            }
            level = 1;
        }
        if (!Interrupted()) return level;
        if (!told) {
            told = true;
            err << "vorlo station: "
                << Tr("Station nimmt keine neuen Geräte mehr an; laufende enden noch (Strg+C erneut unterbricht sie)")
                << "\n";
        }
        return StopRequests() >= 2 ? 2 : 1;
    };
    station::Station st(std::move(setup), notices);
    running = &st;

    station::StationSummary summary;
    {
        std::string problem;
        const auto awake = frontend::KeepStationAwake(options.simulated, problem);
        if (!problem.empty()) err << "vorlo station: " << problem << "\n";
        summary = st.Run();
    }
    // The stop record too is stored, kept or lost before the end is said.
    if (required) recorder->Flush();
    const int recordsLost = required ? recorder->LostCount() : 0;

    // The board counted every event up to the stop: its figures are the ones shown.
    if (!summary.code && !json) out << Tr("Zusammenfassung: ") << TallyText(board.tally()) << "\n";
    out.flush();
    return StationEnd(ctx, summary, drivers.LastError(), recordsLost, outputClosed);
}

} // namespace vorlo::cli
