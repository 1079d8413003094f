#include "cli/multi_port.h"

#include "cli/line_stream.h"
#include "common/output_file.h"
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
#include <sstream>
#include <thread>

namespace vorlo::cli {

namespace {

// What one thread leaves behind for the summary. It counts as failed until the run stores its own
// status, and document is filled only with --json.
struct DeviceRun {
    std::uint32_t portId = 0;
    int status = kExitDeviceFailure;
    std::string lastLine;
    nlohmann::ordered_json document;
    ErrorCode code = ErrorCode::Failed; // why it failed, when it did
};

// Why no device was run on.
struct NoTargets {
    ErrorCode code = ErrorCode::Failed;
    std::string message;
    int status = kExitDeviceFailure;
};

// The PortIds to run on; false with the reason when there are none.
bool ChooseTargets(const GlobalOptions& options, std::ostream& out, std::ostream& err,
                   std::vector<std::uint32_t>& targets, NoTargets& why)
{
    // The search gets a context of its own. JSON is off because this run's document is written
    // elsewhere, and the trace path is emptied because RunOnPorts opens that file itself
    // afterwards.
    GlobalOptions searchOnly = options;
    searchOnly.json = false;
    searchOnly.tracePath.clear();
    std::ostringstream searchErr;
    CliContext search(searchOnly, out, searchErr);
    LinkEnv* env = search.Link();
    if (env == nullptr) {
        why.code = search.failure() ? search.failure()->code : ErrorCode::Failed;
        // Without a recorded failure, whatever the search wrote to its error stream serves as the
        // reason.
        why.message = search.failure() ? search.failure()->message : searchErr.str();
        return false;
    }
    const AdapterSurvey survey = SurveyAdapters(env->driver, kNoAdapterLimit);
    // Takes each PortId once, in the order of the survey, so two adapters reporting the same id
    // lead to one run.
    std::vector<std::uint32_t> listed;
    for (const auto& a : survey.adapters)
        if (std::find(listed.begin(), listed.end(), a.portId) == listed.end()) listed.push_back(a.portId);

    if (options.allPorts) {
        targets = listed;
        if (targets.empty()) {
            // With adapters present that could not be opened, the reason is a busy adapter, not a
            // missing one.
            why.code = survey.unopened > 0 ? ErrorCode::AdapterBusy : ErrorCode::NoAdapter;
            why.message = Format(Tr("%d Ports gefunden:").c_str(), 0) + " " + SurveyText(survey);
            return false;
        }
        return true;
    }
    for (std::uint32_t id : options.ports) {
        if (std::find(listed.begin(), listed.end(), id) == listed.end()) {
            const UnlistedPort unlisted = DescribeUnlistedPort(id, survey);
            // A status of kExitUsage settles the code as PortNotFound. Otherwise an adapter that
            // could not be opened might be the one asked for, so the code is AdapterBusy. One
            // unlisted port stops the whole command before any thread starts.
            why.code = unlisted.status == kExitUsage ? ErrorCode::PortNotFound
                       : survey.unopened > 0         ? ErrorCode::AdapterBusy
                                                     : ErrorCode::PortNotFound;
            why.message = "--port: " + unlisted.message;
            why.status = unlisted.status;
            return false;
        }
        // Keeps the order given but drops repeats: ports 1001, 1002, 1001 give two runs, and no
        // two threads work on the same PortId.
        if (std::find(targets.begin(), targets.end(), id) == targets.end()) targets.push_back(id);
    }
    (void)err;
    return true;
}

// One document or line for a run that never reached a device.
int Refused(const GlobalOptions& options, ErrorCode code, const std::string& message, int status, std::ostream& out,
            std::ostream& err)
{
    const std::string line = "vorlo " + options.commandName + ": " + message;
    err << line << "\n";
    if (options.json)
        out << DumpJson(FailureDocument(status, code, message, {line},
                                        {{"devices", nlohmann::ordered_json::array()}}))
            << "\n";
    return status;
}

void PrintSummary(std::ostream& out, const std::vector<DeviceRun>& runs)
{
    out << Tr("------ Zusammenfassung ------") << "\n";
    for (const auto& r : runs) {
        const std::string verdict =
            r.status == kExitOk ? Tr("OK") : Format(Tr("Fehler (Status %d)").c_str(), r.status);
        // The cast makes the argument fit %lu, since uint32_t need not be an unsigned long.
        out << Format("%-10lu  %-18s  %s", static_cast<unsigned long>(r.portId), verdict.c_str(), r.lastLine.c_str())
            << "\n";
    }
    const auto good = std::count_if(runs.begin(), runs.end(), [](const auto& r) { return r.status == kExitOk; });
    out << Format(Tr("%d von %d Geräten erfolgreich").c_str(), static_cast<int>(good), static_cast<int>(runs.size()))
        << "\n";
}

int WorstStatus(const std::vector<DeviceRun>& runs)
{
    // The largest number wins, whatever the order of the ports: failures with 1 and 3 give 3.
    int worst = kExitOk;
    for (const auto& r : runs) worst = std::max(worst, r.status);
    return worst;
}

// The error of the first device that ended with the worst status, its port named.
nlohmann::ordered_json WorstError(const std::vector<DeviceRun>& runs)
{
    // Ask only when some device failed. If all went well, the first good run would match the worst
    // status and be reported as an error.
    const int worst = WorstStatus(runs);
    for (const auto& r : runs)
        if (r.status == worst)
            return {{"code", std::string(ErrorCodeName(r.code))},
                    {"message", "[" + std::to_string(r.portId) + "] " + r.lastLine}};
    return nullptr;
}

} // namespace

int RunOnPorts(const GlobalOptions& options, const Command& command, const CommandArgs& args,
               std::ostream& out, std::ostream& err)
{
    // Nobody can answer a question for several devices: say so once,
    // before any device is touched, not once per device.
    if (options.changesDevices && !args.yes)
        return Refused(options, ErrorCode::Usage,
                       Format(Tr("mehrere Adapter: %s ändert die Geräte und braucht --yes, nichts wurde geändert").c_str(),
                              options.commandName.c_str()),
                       kExitUsage, out, err);
    std::vector<std::uint32_t> targets;
    NoTargets why;
    if (!ChooseTargets(options, out, err, targets, why)) return Refused(options, why.code, why.message, why.status, out, err);

    OutputFile traceFile;
    std::FILE* trace = nullptr;
    if (!options.tracePath.empty()) {
        std::string error;
        if (!traceFile.Open(options.tracePath, error))
            return Refused(options, ErrorCode::IoError,
                           "--trace: " + Format(Tr("kann \"%s\" nicht schreiben: %s").c_str(),
                                                options.tracePath.c_str(), error.c_str()),
                           kExitDeviceFailure, out, err);
        trace = traceFile.get();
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
            run.status = ctx.Finish(command.run(ctx, args),
                                    [&](int settled) { return recording.Finish(settled, ctx, run.portId); });
            // The summary names why a device failed, not just what it said last.
            if (run.status != kExitOk && ctx.failure()) {
                run.lastLine = ctx.failure()->message;
                run.code = ctx.failure()->code;
            }
            if (options.json) run.document = ctx.JsonDocument(run.status);
        });
    }
    for (auto& t : threads) t.join();
    std::string traceError;
    if (trace != nullptr && !traceFile.Commit(traceError)) {
        traceError = "--trace: " + Format(Tr("kann \"%s\" nicht vollständig schreiben: %s; die Aufzeichnung wurde "
                                             "verworfen").c_str(),
                                          options.tracePath.c_str(), traceError.c_str());
        err << "vorlo " << options.commandName << ": " << traceError << "\n";
    } else {
        traceError.clear();
    }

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
        nlohmann::ordered_json doc;
        doc["ok"] = allOk;
        doc["exitStatus"] = WorstStatus(runs);
        doc["error"] = allOk ? nlohmann::ordered_json() : WorstError(runs);
        if (!traceError.empty()) doc["traceError"] = traceError;
        doc["devices"] = devices;
        out << DumpJson(doc) << "\n";
    } else {
        // With JSON Lines on standard output the table goes to standard error.
        PrintSummary(args.jsonStream ? err : out, runs);
    }
    // The reason stands last on standard error, as for a single device.
    if (!allOk) {
        const std::string closing =
            "vorlo " + options.commandName + ": " + WorstError(runs).value("message", std::string());
        err << closing << "\n";
        history.SetClosingLine(closing, true);
    }
    return WorstStatus(runs);
}

} // namespace vorlo::cli
