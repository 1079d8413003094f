#include "cli/multi_port.h"

#include "cli/line_stream.h"
#include "cli/operation_recording.h"
#include "cli/settings_output.h"
#include "cli/unlisted_port.h"
#include "common/translate.h"
#include "link/adapter_search.h"
#include "link/adapters.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <ostream>
#include <thread>

namespace vorlo::cli {

namespace {

struct DeviceRun {
    std::uint32_t portId = 0;
    int status = kExitDeviceFailure;
    std::string lastLine;
    nlohmann::ordered_json document;
};

// The PortIds to run on, or an empty list after a message on err.
bool ChooseTargets(const GlobalOptions& options, std::ostream& out, std::ostream& err,
                   std::vector<std::uint32_t>& targets, int& status)
{
    GlobalOptions searchOnly = options;
    searchOnly.json = false;
    searchOnly.tracePath.clear();
    CliContext search(searchOnly, out, err);
    LinkEnv* env = search.Link();
    if (env == nullptr) {
        status = kExitDeviceFailure;
        return false;
    }
    const AdapterSurvey survey = SurveyAdapters(env->driver, kNoAdapterLimit);
    std::vector<std::uint32_t> listed;
    for (const auto& a : survey.adapters)
        if (std::find(listed.begin(), listed.end(), a.portId) == listed.end()) listed.push_back(a.portId);

    if (options.allPorts) {
        targets = listed;
        if (targets.empty()) {
            err << "vorlo: " << Format(Tr("%d Ports gefunden:").c_str(), 0) << " " << SurveyText(survey) << "\n";
            status = kExitDeviceFailure;
            return false;
        }
        return true;
    }
    for (std::uint32_t id : options.ports) {
        if (std::find(listed.begin(), listed.end(), id) == listed.end()) {
            const UnlistedPort unlisted = DescribeUnlistedPort(id, survey);
            err << "vorlo: --port: " << unlisted.message << "\n";
            status = unlisted.status;
            return false;
        }
        if (std::find(targets.begin(), targets.end(), id) == targets.end()) targets.push_back(id);
    }
    return true;
}

void PrintSummary(std::ostream& out, const std::vector<DeviceRun>& runs)
{
    out << Tr("------ Zusammenfassung ------") << "\n";
    for (const auto& r : runs) {
        const std::string verdict =
            r.status == kExitOk ? Tr("OK") : Format(Tr("Fehler (Status %d)").c_str(), r.status);
        out << Format("%-10lu  %-18s  %s", static_cast<unsigned long>(r.portId), verdict.c_str(), r.lastLine.c_str())
            << "\n";
    }
    const auto good = std::count_if(runs.begin(), runs.end(), [](const auto& r) { return r.status == kExitOk; });
    out << Format(Tr("%d von %d Geräten erfolgreich").c_str(), static_cast<int>(good), static_cast<int>(runs.size()))
        << "\n";
}

} // namespace

bool ChangesDevices(const Command& command, const CommandArgs& args)
{
    const std::string name = command.name;
    if (name == "send" || name == "flash" || name == "calibrate") return true;
    return name == "eeprom" && (args.action == "write" || args.action == "restore");
}

int RunOnPorts(const GlobalOptions& options, const Command& command, const CommandArgs& args,
               std::ostream& out, std::ostream& err)
{
    std::vector<std::uint32_t> targets;
    int status = kExitOk;
    if (!ChooseTargets(options, out, err, targets, status)) return status;

    std::FILE* trace = nullptr;
    if (!options.tracePath.empty()) {
        trace = std::fopen(options.tracePath.c_str(), "w");
        if (trace == nullptr) {
            err << "vorlo: --trace: "
                << Format(Tr("kann \"%s\" nicht schreiben: %s").c_str(), options.tracePath.c_str(),
                          std::strerror(errno))
                << "\n";
            return kExitDeviceFailure;
        }
    }

    RunRecords history(options, command, err);
    std::mutex outputLock; // whole lines only, never interleaved
    std::vector<DeviceRun> runs(targets.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        runs[i].portId = targets[i];
        threads.emplace_back([&, i] {
            DeviceRun& run = runs[i];
            const std::string prefix = "[" + std::to_string(run.portId) + "] ";
            auto shown = [&](std::ostream& to, const std::string& line, bool last) {
                if (last && !line.empty()) run.lastLine = line;
                std::lock_guard lock(outputLock);
                to << prefix << line << "\n" << std::flush;
            };
            // watch --json streams JSON Lines: each object names its port itself.
            LineStream deviceOut([&](const std::string& l) {
                if (!args.jsonStream) return shown(options.json ? err : out, l, true);
                std::lock_guard lock(outputLock);
                out << l << "\n" << std::flush;
            });
            LineStream deviceErr([&](const std::string& l) { shown(err, l, true); });
            GlobalOptions one = options;
            one.allPorts = false;
            one.ports.clear();
            one.portId = run.portId;
            one.sharedTrace = trace;
            one.noPrompt = true;
            OperationRecording recording(history, command, args, deviceOut, deviceErr);
            CliContext ctx(recording.Watched(one), recording.out(), recording.err());
            run.status = ctx.Finish(command.run(ctx, args));
            run.status = recording.Finish(run.status, ctx, run.portId);
            // The summary names why a device failed, not just what it said last.
            if (run.status != kExitOk && ctx.failure()) run.lastLine = ctx.failure()->message;
            if (options.json) run.document = recording.WithHistory(ctx.JsonDocument(run.status));
        });
    }
    for (auto& t : threads) t.join();
    if (trace != nullptr) std::fclose(trace);

    const bool allOk = std::all_of(runs.begin(), runs.end(), [](const auto& r) { return r.status == kExitOk; });
    if (options.json) {
        nlohmann::ordered_json devices = nlohmann::ordered_json::array();
        for (const auto& r : runs) {
            // The log stands once, beside the result.
            nlohmann::ordered_json result = r.document;
            result.erase("log");
            result.erase("history");
            devices.push_back({{"portId", r.portId},
                               {"ok", r.status == kExitOk},
                               {"exitStatus", r.status},
                               {"error", r.document.value("error", nlohmann::ordered_json())},
                               {"log", r.document.value("log", nlohmann::ordered_json::array())},
                               {"history", r.document.value("history", nlohmann::ordered_json())},
                               {"result", result}});
        }
        out << DumpJson({{"ok", allOk}, {"devices", devices}}) << "\n";
    } else {
        // With JSON Lines on standard output the table goes to standard error.
        PrintSummary(args.jsonStream ? err : out, runs);
    }
    if (allOk) return kExitOk;
    int worst = kExitOk;
    for (const auto& r : runs) worst = std::max(worst, r.status);
    return worst;
}

} // namespace vorlo::cli
