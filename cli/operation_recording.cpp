#include "cli/operation_recording.h"

#include "common/translate.h"
#include "history/operation_record.h"
#include "history/operation_tap.h"
#include "history/recorder.h"
#include "history/store_factory.h"
#include "history/store_location.h"

#include <chrono>
#include <ostream>

namespace vorlo::cli {


RunRecords::RunRecords(const GlobalOptions& options, const Command& command, std::ostream& err) : err_(err)
{
    // A build without SQLite records only where told to (and --history says
    // at once that it cannot).
    // The station records its units itself, through the same recorder.
    const bool records = command.onEachPort || std::string(command.name) == "station";
    if (!records || !history::HasSqlite()) return;
    std::string error;
    const auto location = history::ParseStoreLocation(history::ChooseSetting(options.history, ""), error);
    if (!error.empty() || location.kind == history::StoreLocation::Kind::Off) return;
    try {
        recorder_ = std::make_unique<history::Recorder>(location, history::DefaultHistoryFile(),
                                                        [this](const std::string& line) { Warn(line); });
    } catch (const std::exception& e) {
        Warn(Format(Tr("Verlauf: Eintrag nicht gespeichert: %s").c_str(), e.what()));
    }
}

void RunRecords::Warn(const std::string& line)
{
    std::lock_guard guard(lock_);
    // Said once, however many devices ran into it.
    for (const auto& said : warnings_)
        if (said == line) return;
    warnings_.push_back(line);
}

RunRecords::~RunRecords()
{
    recorder_.reset(); // everything handed over is written or kept by now
    for (const auto& line : warnings_) err_ << "vorlo: " << line << "\n";
    if (!warnings_.empty() && !closing_.empty()) err_ << closing_ << "\n";
    err_.flush();
}

OperationRecording::OperationRecording(RunRecords& run, const Command& command, const CommandArgs& args,
                                       std::ostream& out, std::ostream& err)
    : run_(run), command_(command), args_(args), outBuffer_(out), errBuffer_(err), out_(&outBuffer_),
      err_(&errBuffer_)
{
}

OperationRecording::~OperationRecording() = default;

GlobalOptions OperationRecording::Watched(GlobalOptions options)
{
    simulated_ = options.simulated;
    required_ = options.historyRequired;
    if (run_.recorder() != nullptr)
        options.observeDriver = [this](FtdiDriver& driver) -> FtdiDriver& {
            tap_ = std::make_unique<history::OperationTap>(driver);
            return *tap_;
        };
    return options;
}

int OperationRecording::Finish(int status, CliContext& ctx, const std::optional<std::uint32_t>& portId)
{
    if (run_.recorder() == nullptr || !tap_) {
        // Nothing reached a device, or nothing is recorded by choice.
        state_ = "off";
        return status;
    }
    out_.flush();
    err_.flush();
    std::string uid;
    try {
        uid = Record(status, ctx, portId);
    } catch (const std::exception& e) {
        // The operation ended as it ended; only its record is lost.
        run_.Warn(Format(Tr("Verlauf: Eintrag nicht gespeichert: %s").c_str(), e.what()));
    }
    const auto outcome = uid.empty() ? history::Recorder::Outcome::Lost : run_.recorder()->WaitFor(uid);
    state_ = outcome == history::Recorder::Outcome::Stored ? "stored"
             : outcome == history::Recorder::Outcome::Kept ? "kept"
                                                           : "lost";
    // A command that failed keeps its own reason.
    if (outcome != history::Recorder::Outcome::Lost || !required_ || status != kExitOk) return status;
    return ctx.Fail(ErrorCode::HistoryLost,
                    Tr("der Eintrag im Verlauf wurde weder gespeichert noch zurückgehalten (--history-required)"));
}

nlohmann::ordered_json OperationRecording::WithHistory(nlohmann::ordered_json document) const
{
    if (command_.onEachPort) document["history"] = state_;
    return document;
}

std::string OperationRecording::Record(int status, const CliContext& ctx, const std::optional<std::uint32_t>& portId)
{
    history::OperationEnd end;
    end.program = "vorlo";
    end.operation = command_.name;
    if (end.operation == "eeprom") end.operation += " " + args_.action;
    end.ok = status == kExitOk;
    if (!end.ok) {
        const ErrorCode code = ctx.failure() ? ctx.failure()->code : CodeOfStatus(status);
        end.errorCode = std::string(ErrorCodeName(code));
    }
    if (!end.ok && ctx.failure() && !ctx.failure()->message.empty()) end.message = ctx.failure()->message;
    else if (end.ok && !ctx.LastLogLine().empty()) end.message = ctx.LastLogLine();
    else end.message = end.ok ? outBuffer_.last() : errBuffer_.last();
    end.simulated = simulated_;
    end.portId = portId;
    if (end.operation == "flash") end.extra = history::FirmwareFileDetails(args_.file);
    end.extra["durationMs"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - started_)
                                  .count();
    return run_.recorder()->Record(history::MakeRecord(end, tap_->Take()));
}

OperationRecording::LastLine::int_type OperationRecording::LastLine::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    to_->put(c);
    Keep(c);
    return ch;
}

std::streamsize OperationRecording::LastLine::xsputn(const char* s, std::streamsize n)
{
    to_->write(s, n);
    for (std::streamsize i = 0; i < n; ++i) Keep(s[i]);
    return n;
}

int OperationRecording::LastLine::sync()
{
    to_->flush();
    return 0;
}

void OperationRecording::LastLine::Keep(char c)
{
    // A progress bar redraws its line with \r: the last drawing counts.
    if (c == '\n' || c == '\r') {
        if (!current_.empty()) last_ = current_;
        current_.clear();
    } else if (current_.size() < 4096) {
        current_ += c;
    }
}

} // namespace vorlo::cli
