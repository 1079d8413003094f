#include "cli/cli_context.h"

#include "cli/interrupt.h"
#include "link/interruptible_driver.h"
#include "cli/line_stream.h"
#include "cli/settings_output.h"
#include "common/file_path.h"
#include "common/translate.h"
#include "frontend/driver_factory.h"
#include "link/adapter_search.h"

#include <cerrno>
#include <iostream>
#include <cstring>
#include <ostream>

namespace vorlo::cli {

void StreamLog::Line(std::string_view text)
{
    // Kept apart from the stream because NoteFailure and Finish use the last line as the reason
    // when a command named none.
    last_ = text;
    *out_ << text << '\n' << std::flush;
}

struct CliContext::JsonCapture {
    explicit JsonCapture(std::ostream& shown)
        : out([this, &shown](const std::string& l) { Keep(shown, l); }),
          err([this, &shown](const std::string& l) { Keep(shown, l); })
    {
    }
    void Keep(std::ostream& shown, const std::string& line)
    {
        lines.push_back(line);
        shown << line << "\n" << std::flush;
    }
    std::vector<std::string> lines;
    LineStream out;
    LineStream err;
};

CliContext::CliContext(GlobalOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err), log_(out)
{
    if (options_.json) {
        json_ = std::make_unique<JsonCapture>(err_);
        // log_ was built on the plain output stream; without the redirect its lines would mix with
        // the JSON on standard output.
        log_.Redirect(json_->out);
    }
}

std::ostream& CliContext::out() { return json_ ? json_->out : out_; }
std::ostream& CliContext::err() { return json_ ? json_->err : err_; }

void CliContext::SetResult(nlohmann::ordered_json result) { result_ = std::move(result); }

nlohmann::ordered_json FailureDocument(int status, ErrorCode code, const std::string& message,
                                       const std::vector<std::string>& log, const nlohmann::ordered_json& extra)
{
    nlohmann::ordered_json doc;
    doc["ok"] = false;
    doc["exitStatus"] = status;
    doc["error"] = {{"code", std::string(ErrorCodeName(code))}, {"message", message}};
    for (const auto& [key, value] : extra.items()) doc[key] = value;
    doc["log"] = log;
    return doc;
}

nlohmann::ordered_json CliContext::JsonDocument(int exitStatus)
{
    if (json_) {
        json_->out.flush();
        json_->err.flush();
    }
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    if (result_.is_object())
        for (const auto& [key, value] : result_.items()) extra[key] = value;
    if (!traceError_.empty()) extra["traceError"] = traceError_;
    const std::vector<std::string> log = json_ ? json_->lines : std::vector<std::string>();
    nlohmann::ordered_json doc;
    if (exitStatus != kExitOk && failure_) {
        doc = FailureDocument(exitStatus, failure_->code, failure_->message, log, extra);
    } else {
        doc["ok"] = exitStatus == kExitOk;
        doc["exitStatus"] = exitStatus;
        doc["error"] = nullptr;
        for (const auto& [key, value] : extra.items()) doc[key] = value;
        doc["log"] = log;
    }
    if (history_ != nullptr) doc["history"] = history_;
    return doc;
}

CliContext::~CliContext()
{
    // The environment refers to driver and trace, so it goes first. Releasing the driver here, not
    // in member order, keeps failure_ alive for its callbacks: failure_ is declared after driver_
    // and would otherwise be destroyed before it.
    env_.reset();
    driver_.reset();
    trace_.reset();
}

void CliContext::CloseTrace()
{
    // A trace shared by several adapters is not held in ownTrace_, so it is left open for its
    // owner.
    if (ownTrace_.get() == nullptr) return;
    // Nothing may write to the file once it is closed.
    if (env_) env_->trace = nullptr;
    trace_.reset();
    traceFile_ = nullptr;
    std::string error;
    if (ownTrace_.Commit(error)) return;
    traceError_ = "--trace: " + Format(Tr("kann \"%s\" nicht vollständig schreiben: %s; die Aufzeichnung wurde "
                                          "verworfen").c_str(),
                                       options_.tracePath.c_str(), error.c_str());
    err_ << "vorlo " << options_.commandName << ": " << traceError_ << "\n" << std::flush;
    // The reason the command failed stays the last line.
    if (failure_) failure_->shown = false;
}

LinkEnv* CliContext::Link()
{
    if (env_) return env_.get();
    clock_ = MakeClock(options_.virtualTime);
    DriverChoice choice;
    choice.simulated = options_.simulated;
    choice.scenarioPath = options_.scenarioPath;
    choice.statePath = options_.simStatePath;
    choice.diagnostics = [this](const std::string& line) { log_.Line(line); };
    // The simulated device forgot what it was told: the command did not happen.
    choice.stateNotSaved = [this](const std::string& line) {
        // Every close of the link saves again, for the same reason: it is
        // said once, as the command's last line.
        if (!stateLost_) NoteFailure(ErrorCode::IoError, line);
        stateLost_ = true;
    };
    auto made = MakeDriver(choice, *clock_);
    if (!made.driver) {
        Fail(ErrorCode::BadFile, made.error);
        return nullptr;
    }
    driver_ = std::make_unique<InterruptibleDriver>(std::move(made.driver), InterruptFlag());
    if (options_.sharedTrace != nullptr) {
        traceFile_ = options_.sharedTrace;
        trace_ = std::make_unique<WireTrace>(*clock_, traceFile_);
    } else if (!options_.tracePath.empty()) {
        std::string error;
        if (!ownTrace_.Open(options_.tracePath, error)) {
            Fail(ErrorCode::IoError, "--trace: " + Format(Tr("kann \"%s\" nicht schreiben: %s").c_str(),
                                                          options_.tracePath.c_str(), error.c_str()));
            return nullptr;
        }
        traceFile_ = ownTrace_.get();
        trace_ = std::make_unique<WireTrace>(*clock_, traceFile_);
    }
    FtdiDriver& used = options_.observeDriver ? options_.observeDriver(*driver_) : *driver_;
    env_ = std::make_unique<LinkEnv>(LinkEnv{used, *clock_, log_, trace_.get(), {}});
    // Every adapter the command line lists can be used; the window keeps its limits.
    env_->openLimit = kNoAdapterLimit;
    return env_.get();
}

// Each call prints its message, but only the first is kept. It is marked as shown so that Finish
// does not print it twice.
int CliContext::Fail(ErrorCode code, const std::string& message, int status)
{
    err() << "vorlo " << options_.commandName << ": " << message << "\n";
    if (!failure_) failure_ = Failure{code, message, true};
    return status;
}

int CliContext::FailOnHistory(const std::string& message)
{
    if (!failure_) failure_ = Failure{ErrorCode::HistoryLost, message, false, true};
    return kExitDeviceFailure;
}

void CliContext::NoteFailure(ErrorCode code, const std::string& message)
{
    if (failure_) return;
    // The last log line is copied now, so later log output cannot change the reason.
    failure_ = Failure{code, message.empty() ? LastLogLine() : message, false};
}

ErrorCode CodeOfStatus(int status)
{
    switch (status) {
    case kExitUsage:
        return ErrorCode::Usage;
    case kExitDifferences:
        return ErrorCode::Differences;
    case kExitIncompatible:
        return ErrorCode::IncompatibleDevice;
    case kExitInterrupted:
        return ErrorCode::Interrupted;
    default:
        return ErrorCode::Failed;
    }
}

std::string Command::Words(const CommandArgs& args) const
{
    return args.action.empty() ? std::string(name) : std::string(name) + " " + args.action;
}

int CliContext::Finish(int status, const RecordFn& record)
{
    CloseTrace();
    if (status == kExitOk && stateLost_) status = kExitDeviceFailure;
    if (Interrupted() && !interruptIsNormalEnd_) {
        // Before any driver was made no device can have been touched; a
        // command that changes none has nothing to say about devices.
        const std::string hint =
            !interruptHint_.empty() ? interruptHint_
            : env_                  ? Tr("nichts mehr gesendet, Verbindung geschlossen; ein verbundenes Gerät bleibt im "
                                         "Befehlsmodus, vorlo disconnect startet es im Betriebsmodus")
            : options_.changesDevices ? Tr("nichts gesendet")
                                      : std::string();
        failure_ = Failure{ErrorCode::Interrupted,
                           hint.empty() ? Format(Tr("unterbrochen (%s)").c_str(), InterruptSignalName())
                                        : Format(Tr("unterbrochen (%s): %s").c_str(), InterruptSignalName(),
                                                 hint.c_str()),
                           false};
        status = kExitInterrupted;
    }
    if (status != kExitOk && status != kExitInterrupted && usageFault_) status = kExitUsage;
    if (status != kExitOk && !failure_) {
        const std::string last = LastLogLine();
        failure_ = Failure{CodeOfStatus(status), last.empty() ? Tr("fehlgeschlagen") : last, false};
    }
    // Also with --json: a script that keeps only standard error sees why.
    const auto showFailure = [&] {
        if (status == kExitOk || failure_->shown || failure_->saidAtEnd) return;
        err_ << "vorlo " << options_.commandName << ": " << failure_->message << "\n" << std::flush;
        failure_->shown = true;
    };
    showFailure();
    if (record) {
        // The result is said once its record is stored (or kept); a command
        // that failed keeps its own reason.
        const RecordOutcome outcome = record(status);
        history_ = outcome.history;
        if (outcome.requiredLost && status == kExitOk)
            status = FailOnHistory(
                Tr("der Eintrag im Verlauf wurde weder gespeichert noch zurückgehalten (--history-required)"));
    }
    if (processOut_ == nullptr) return status;
    if (Json() || (documentUntilStream_ && status != kExitOk))
        *processOut_ << DumpJson(JsonDocument(status)) << "\n";
    // A result that never reached its reader (a full disk) is no success.
    // A device change that was made stays a success: what could not be
    // printed is dropped. A reader that left on purpose (head) is no failure.
    processOut_->flush();
    if (status == kExitOk && !*processOut_ && !options_.changesDevices && !ReaderLeft())
        status = Fail(ErrorCode::IoError, Tr("Ausgabe konnte nicht geschrieben werden"));
    return status;
}

// Only the exact spellings listed at the end count as yes; an empty line, "Ja" or a trailing space
// means no.
bool CliContext::Confirm(const std::string& question)
{
    if (options_.noPrompt) {
        err() << Tr("Mehrere Adapter: ohne --yes wird nichts geändert.") << "\n";
        return false;
    }
    out() << question << Tr("[j/N] ") << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        // End of input: close the prompt line before the next message.
        out() << "\n";
        return false;
    }
    // Either language's yes counts, whichever the prompt showed.
    return answer == "j" || answer == "J" || answer == "ja" || answer == "y" || answer == "Y" || answer == "yes";
}

std::optional<std::uint32_t> CliContext::ChoosePort()
{
    // A given port is returned without making a driver or checking that the adapter exists.
    if (options_.portId) return options_.portId;
    LinkEnv* env = Link();
    if (env == nullptr) return std::nullopt;
    const AdapterSurvey survey = SurveyAdapters(env->driver, kNoAdapterLimit);
    if (survey.adapters.empty()) {
        // "Nothing plugged in" only when that is what the driver says.
        Fail(survey.unopened > 0 ? ErrorCode::AdapterBusy : ErrorCode::NoAdapter,
             Format(Tr("%d Ports gefunden:").c_str(), 0) + " " + SurveyText(survey));
        return std::nullopt;
    }
    return survey.adapters.front().portId;
}

} // namespace vorlo::cli
