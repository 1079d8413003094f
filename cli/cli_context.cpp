#include "cli/cli_context.h"

#include "cli/interrupt.h"
#include "link/interruptible_driver.h"
#include "cli/line_stream.h"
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
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    LineStream out;
    LineStream err;
};

CliContext::CliContext(GlobalOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err), log_(out)
{
    if (options_.json) {
        json_ = std::make_unique<JsonCapture>(err_);
        log_.Redirect(json_->out);
    }
}

std::ostream& CliContext::out() { return json_ ? json_->out : out_; }
std::ostream& CliContext::err() { return json_ ? json_->err : err_; }

void CliContext::SetResult(nlohmann::ordered_json result)
{
    if (json_) json_->result = std::move(result);
}

nlohmann::ordered_json CliContext::JsonDocument(int exitStatus)
{
    nlohmann::ordered_json doc;
    doc["ok"] = exitStatus == kExitOk;
    doc["exitStatus"] = exitStatus;
    if (exitStatus == kExitOk || !failure_)
        doc["error"] = nullptr;
    else
        doc["error"] = {{"code", std::string(ErrorCodeName(failure_->code))}, {"message", failure_->message}};
    if (!json_) return doc;
    json_->out.flush();
    json_->err.flush();
    if (json_->result.is_object())
        for (const auto& [key, value] : json_->result.items()) doc[key] = value;
    if (!traceError_.empty()) doc["traceError"] = traceError_;
    doc["log"] = json_->lines;
    return doc;
}

CliContext::~CliContext()
{
    env_.reset();
    driver_.reset();
    trace_.reset();
}

void CliContext::CloseTrace()
{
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

int CliContext::Fail(ErrorCode code, const std::string& message, int status)
{
    err() << "vorlo " << options_.commandName << ": " << message << "\n";
    if (!failure_) failure_ = Failure{code, message, true};
    return status;
}

void CliContext::NoteFailure(ErrorCode code, const std::string& message)
{
    if (failure_) return;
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

int CliContext::Finish(int status)
{
    CloseTrace();
    if (status == kExitOk && stateLost_) status = kExitDeviceFailure;
    if (Interrupted() && !interruptIsNormalEnd_) {
        // Before any driver was made no device can have been touched.
        const std::string hint =
            !interruptHint_.empty() ? interruptHint_
            : env_                  ? Tr("nichts mehr gesendet, Verbindung geschlossen; ein verbundenes Gerät bleibt im "
                                         "Befehlsmodus, vorlo disconnect startet es im Betriebsmodus")
                                    : Tr("nichts gesendet");
        failure_ = Failure{ErrorCode::Interrupted,
                           Format(Tr("unterbrochen (%s): %s").c_str(), InterruptSignalName(), hint.c_str()), false};
        status = kExitInterrupted;
    }
    if (status != kExitOk && status != kExitInterrupted && usageFault_) status = kExitUsage;
    if (status == kExitOk) return status;
    if (!failure_) {
        const std::string last = LastLogLine();
        failure_ = Failure{CodeOfStatus(status), last.empty() ? Tr("fehlgeschlagen") : last, false};
    }
    // Also with --json: a script that keeps only standard error sees why.
    if (!failure_->shown) {
        err_ << "vorlo " << options_.commandName << ": " << failure_->message << "\n" << std::flush;
        failure_->shown = true;
    }
    return status;
}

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
