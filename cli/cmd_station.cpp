#include "cli/cmd_station.h"

#include "cli/interrupt.h"
#include "cli/operation_recording.h"
#include "cli/settings_output.h"
#include "cli/station_board.h"
#include "cli/terminal.h"
#include "common/translate.h"
#include "frontend/driver_factory.h"
#include "history/recorder.h"
#include "station/keep_awake.h"
#include "station/serial_grabbers.h"
#include "station/station.h"

#include <cstdlib>
#include <ostream>

namespace vorlo::cli {

namespace {

int RecipeRefused(const GlobalOptions& options, bool jsonStream, const station::LoadedRecipe& loaded,
                  std::ostream& out, std::ostream& err)
{
    for (std::size_t i = 1; i < loaded.problems.size(); ++i) err << loaded.problems[i].message << "\n";
    const station::RecipeProblem& first = loaded.problems.front();
    const std::string reason = loaded.problems.size() > 1
                                   ? Format(Tr("%s (und %d weitere Probleme)").c_str(), first.message.c_str(),
                                            static_cast<int>(loaded.problems.size()) - 1)
                                   : first.message;
    err << "vorlo " << options.commandName << ": " << reason << "\n";
    if (options.json || jsonStream) {
        auto problems = nlohmann::ordered_json::array();
        for (const auto& p : loaded.problems)
            problems.push_back({{"code", std::string(ErrorCodeName(p.code))}, {"message", p.message}});
        out << DumpJson({{"ok", false},
                         {"exitStatus", kExitDeviceFailure},
                         {"error", {{"code", std::string(ErrorCodeName(first.code))}, {"message", reason}}},
                         {"problems", problems}})
            << "\n";
    }
    return kExitDeviceFailure;
}

int RecipeChecked(const GlobalOptions& options, const station::Recipe& recipe, std::ostream& out)
{
    std::string steps;
    for (const auto& s : recipe.Steps()) steps += (steps.empty() ? "" : ", ") + s;
    if (options.json) {
        nlohmann::ordered_json j{{"ok", true},
                                 {"exitStatus", kExitOk},
                                 {"recipe", recipe.name},
                                 {"recipeSha256", recipe.sha256},
                                 {"steps", recipe.Steps()}};
        if (recipe.firmware)
            j["firmware"] = {{"file", recipe.firmware->file},
                             {"sha256", recipe.firmware->sha256},
                             {"version", recipe.firmware->version},
                             {"blocks", recipe.firmware->blocks}};
        out << DumpJson(j) << "\n";
        return kExitOk;
    }
    out << Format(Tr("Rezept in Ordnung: %s (SHA-256 %s)").c_str(), recipe.name.c_str(), recipe.sha256.c_str()) << "\n";
    out << Format(Tr("Schritte: %s").c_str(), steps.c_str()) << "\n";
    if (recipe.firmware)
        out << Format(Tr("Firmware %s aus %s, %d Blöcke").c_str(), station::VersionText(recipe.firmware->version).c_str(),
                      recipe.firmware->file.c_str(), recipe.firmware->blocks)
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

} // namespace

std::string DurationError(const std::string& value)
{
    if (DurationMs(value)) return {};
    return Format(Tr("erwartet eine Dauer wie 90s, 15m oder 8h, erhalten \"%s\"").c_str(), value.c_str());
}

int RunStationCommand(const GlobalOptions& options, const Command& command, const CommandArgs& args, std::ostream& out,
                      std::ostream& err)
{
    // Every slot talks through a simulator of its own; one state file
    // cannot be all of them.
    if (!options.simStatePath.empty()) {
        const std::string message = Tr("--sim-state gilt nicht für station: jedes Gerät eines Platzes beginnt frisch");
        err << "vorlo station: " << message << "\n";
        if (options.json || args.jsonStream)
            out << DumpJson({{"ok", false},
                             {"exitStatus", kExitUsage},
                             {"error", {{"code", std::string(ErrorCodeName(ErrorCode::Usage))}, {"message", message}}}})
                << "\n";
        return kExitUsage;
    }
    const station::LoadedRecipe loaded = station::LoadRecipe(args.file);
    if (!loaded.ok()) return RecipeRefused(options, args.jsonStream, loaded, out, err);
    if (args.check) return RecipeChecked(options, loaded.recipe, out);

    const bool json = args.jsonStream;
    if (const std::string warning = station::SerialGrabberWarning(station::SerialPortGrabbers()); !warning.empty())
        err << "vorlo station: " << warning << "\n";

    std::unique_ptr<station::StationClock> clock;
    if (options.virtualTime) clock = std::make_unique<station::SharedVirtualClock>();
    else clock = station::MakeRealStationClock();

    std::string operatorName = args.operatorName;
    if (operatorName.empty())
        if (const char* env = std::getenv("VORLO_OPERATOR")) operatorName = env;

    RunRecords history(options, command, err);
    station::StationSetup setup;
    setup.recipe = loaded.recipe;
    setup.clock = clock.get();
    setup.units = args.units;
    setup.forMs = DurationMs(args.duration).value_or(0.0);
    setup.recorder = history.recorder();
    setup.records.program = "vorlo";
    setup.records.lot = args.lot;
    setup.records.operatorName = operatorName;
    setup.records.simulated = options.simulated;
    std::string driverError;
    DriverChoice choice;
    choice.simulated = options.simulated;
    choice.scenarioPath = options.scenarioPath;
    DriverFactory drivers(choice);
    setup.makeDriver = [&](Clock& c) -> std::unique_ptr<FtdiDriver> {
        DriverResult made = drivers.Make(c);
        if (!made.driver) driverError = made.error;
        return std::move(made.driver);
    };

    const StationBoard::Form form = json                ? StationBoard::Form::JsonLines
                                    : IsTerminal(out) ? StationBoard::Form::Terminal
                                                      : StationBoard::Form::Lines;
    StationBoard board(out, form, loaded.recipe, args.lot, operatorName, args.sound);

    // Ctrl-C stops taking units, a second one interrupts the running ones;
    // a lost terminal only stops taking units.
    bool told = false;
    setup.stopLevel = [&] {
        if (!Interrupted()) return 0;
        if (!told) {
            told = true;
            err << "vorlo station: "
                << Tr("Station nimmt keine neuen Geräte mehr an; laufende enden noch (Strg+C erneut unterbricht sie)")
                << "\n";
        }
        return StopRequests() >= 2 ? 2 : 1;
    };
    station::Station st(std::move(setup), board);

    station::StationSummary summary;
    {
        station::KeepAwake awake(Tr("Produktionsstation läuft"));
        if (!awake.Active() && !awake.Problem().empty() && !options.simulated)
            err << "vorlo station: " << awake.Problem() << "\n";
        summary = st.Run();
    }

    if (summary.code) {
        const std::string reason = driverError.empty() ? summary.message : driverError;
        err << "vorlo station: " << reason << "\n";
        return kExitDeviceFailure;
    }
    // The board counted every event up to the stop: its figures are the ones shown.
    if (!json) out << Tr("Zusammenfassung: ") << TallyText(board.tally()) << "\n";
    out.flush();
    if (summary.interrupted) {
        err << "vorlo station: " << Tr("laufende Geräte wurden unterbrochen; sie sind neu zu prüfen") << "\n";
        return kExitInterrupted;
    }
    const station::Tally& t = summary.tally;
    if (t.failed + t.errors + t.aborted > 0) {
        err << "vorlo station: "
            << Format(Tr("%d von %d Geräten nicht bestanden").c_str(), t.failed + t.errors + t.aborted, t.Finished())
            << "\n";
        return kExitDeviceFailure;
    }
    return kExitOk;
}

int RunStation(CliContext& ctx, const CommandArgs& args)
{
    for (const auto& c : Commands())
        if (std::string(c.name) == "station") return RunStationCommand(ctx.options(), c, args, ctx.out(), ctx.err());
    return kExitUsage;
}

} // namespace vorlo::cli
