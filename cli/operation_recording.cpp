#include "cli/operation_recording.h"

#include "cli/terminal.h"
#include "common/translate.h"
#include "capture/operation_record.h"
#include "capture/operation_tap.h"
#include "frontend/history_setting.h"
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
    // A station records its units itself, through the same recorder.
    if (command.reach == Reach::None || !history::HasSqlite()) return;
    frontend::OpenedRecorder opened = frontend::OpenRecorder(frontend::ChooseSetting(options.history, ""),
                                                             [this](const std::string& line) { Warn(line); });
    if (!opened.openError.empty())
        Warn(Format(Tr("Verlauf: Eintrag nicht gespeichert: %s").c_str(), opened.openError.c_str()));
    recorder_ = std::move(opened.recorder);
}

void RunRecords::Warn(const std::string& line)
{
    // Devices on several threads share this object; search and append need one lock, or two
    // threads could both miss a line and add it twice.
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
    if (!closing_.empty() && (!warnings_.empty() || !closingSaid_)) err_ << closing_ << "\n";
    err_.flush();
}

OperationRecording::OperationRecording(RunRecords& run, const Command& command, const CommandArgs& args,
                                       std::ostream& out, std::ostream& err)
    : run_(run), command_(command), args_(args), outBuffer_(out, held_), errBuffer_(err, held_), out_(&outBuffer_),
      err_(&errBuffer_)
{
    // A progress bar or a live line drawn in place still reaches the terminal.
    PassesTo(out_, out);
}

// Whatever happened, nothing the command said is lost.
OperationRecording::~OperationRecording()
{
    Release();
    NoLongerPasses(out_);
}

GlobalOptions OperationRecording::Watched(GlobalOptions options)
{
    simulated_ = options.simulated;
    required_ = options.historyRequired;
    // Only the operation on one device is recorded here.
    if (run_.recorder() == nullptr || command_.reach != Reach::EachPort) return options;
    // Readings are meant the moment they are made: none waits for the next poll.
    held_.on = !command_.liveLines;
    options.observeDriver = [this](FtdiDriver& driver) -> FtdiDriver& {
        tap_ = std::make_unique<capture::OperationTap>(driver);
        tap_->BeforeWrite([this] { Release(); });
        return *tap_;
    };
    return options;
}

RecordOutcome OperationRecording::Finish(int status, const CliContext& ctx, const std::optional<std::uint32_t>& portId)
{
    const char* const shown = command_.reach == Reach::EachPort ? "off" : nullptr;
    if (run_.recorder() == nullptr || !tap_) {
        // Nothing reached a device, or nothing is recorded by choice.
        Release();
        return {shown, false};
    }
    std::string uid;
    try {
        uid = Record(status, ctx, portId);
    } catch (const std::exception& e) {
        // The operation ended as it ended; only its record is lost.
        run_.Warn(Format(Tr("Verlauf: Eintrag nicht gespeichert: %s").c_str(), e.what()));
    }
    const auto outcome = uid.empty() ? history::Recorder::Outcome::Lost : run_.recorder()->WaitFor(uid);
    // Stored or kept (or surely lost): now the result may be read.
    Release();
    switch (outcome) {
    case history::Recorder::Outcome::Stored:
        return {"stored", false};
    case history::Recorder::Outcome::Kept:
        return {"kept", false};
    default:
        return {"lost", required_};
    }
}

std::string OperationRecording::Record(int status, const CliContext& ctx, const std::optional<std::uint32_t>& portId)
{
    capture::OperationEnd end;
    end.program = "vorlo";
    end.operation = command_.Words(args_);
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
    if (command_.recordDetails != nullptr) end.extra = command_.recordDetails(args_);
    end.extra["durationMs"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - started_)
                                  .count();
    return run_.recorder()->Record(capture::MakeRecord(end, tap_->Take()));
}

void OperationRecording::Held::PassAll()
{
    for (auto& [to, line] : lines) {
        to->write(line.data(), static_cast<std::streamsize>(line.size()));
        to->flush();
    }
    lines.clear();
}

void OperationRecording::Release()
{
    std::lock_guard guard(held_.lock);
    held_.PassAll();
    outBuffer_.PassLine();
    errBuffer_.PassLine();
}

OperationRecording::HeldLine::int_type OperationRecording::HeldLine::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    std::lock_guard guard(held_->lock);
    Take(&c, 1);
    return ch;
}

std::streamsize OperationRecording::HeldLine::xsputn(const char* s, std::streamsize n)
{
    std::lock_guard guard(held_->lock);
    Take(s, n);
    return n;
}

int OperationRecording::HeldLine::sync()
{
    std::lock_guard guard(held_->lock);
    // A flush inside a line is a prompt: it is meant to be seen now. A flush
    // after a whole line changes nothing of the hold.
    if (!line_.empty()) {
        held_->PassAll();
        PassLine();
    }
    to_->flush();
    return 0;
}

void OperationRecording::HeldLine::Take(const char* s, std::streamsize n)
{
    for (std::streamsize i = 0; i < n; ++i) {
        const char c = s[i];
        line_ += c;
        // A progress bar redraws its line with \r: the last drawing counts.
        if (c == '\n' || c == '\r') {
            if (!current_.empty()) last_ = current_;
            current_.clear();
        } else if (current_.size() < 4096) {
            current_ += c;
        }
        if (c == '\n' && held_->on) {
            held_->lines.emplace_back(to_, std::move(line_));
            line_.clear();
        } else if (c == '\n' || c == '\r' || line_.size() >= 65536) {
            held_->PassAll();
            PassLine();
        }
    }
}

void OperationRecording::HeldLine::PassLine()
{
    if (line_.empty()) return;
    to_->write(line_.data(), static_cast<std::streamsize>(line_.size()));
    to_->flush();
    line_.clear();
}

} // namespace vorlo::cli
