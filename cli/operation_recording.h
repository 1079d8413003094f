#pragma once

#include "cli/cli_context.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace vorlo::history {
class Recorder;
} // namespace vorlo::history
namespace vorlo::capture {
class OperationTap;
} // namespace vorlo::capture

namespace vorlo::cli {

// The history of one run of vorlo: one recorder for all its devices. Only
// device commands are recorded; what the recorder had to say about its store
// (once per run) is written to err when the run ends.
class RunRecords {
public:
    RunRecords(const GlobalOptions& options, const Command& command, std::ostream& err);
    ~RunRecords();
    RunRecords(const RunRecords&) = delete;
    RunRecords& operator=(const RunRecords&) = delete;

    history::Recorder* recorder() { return recorder_.get(); }
    // A line for the end of the run, said once.
    void Warn(const std::string& line);
    // The failure's reason, said after the recorder's own lines so that it
    // stays the last line on standard error: repeated when it was said
    // already, said here alone when not.
    void SetClosingLine(std::string line, bool said)
    {
        closing_ = std::move(line);
        closingSaid_ = said;
    }

private:
    std::ostream& err_;
    std::string closing_;
    bool closingSaid_ = false;
    std::mutex lock_;
    std::vector<std::string> warnings_;
    std::unique_ptr<history::Recorder> recorder_;
};

// One command on one device, recorded when it ends: sits between the command
// and its output streams and between the link and the driver (the details).
// Every byte reaches its stream unchanged and in order, but whole lines
// written after the last frame to the device wait until the record is
// stored or kept: a script that reads the result may rely on the record
// being there. They go on as soon as the work goes on (the next frame, a
// redrawn progress bar, a prompt), so progress still streams. The last
// line is also the record's message. Records nothing when the command never
// reached a driver.
class OperationRecording {
public:
    OperationRecording(RunRecords& run, const Command& command, const CommandArgs& args, std::ostream& out,
                       std::ostream& err);
    ~OperationRecording();
    OperationRecording(const OperationRecording&) = delete;
    OperationRecording& operator=(const OperationRecording&) = delete;

    // The options for the command's context: its driver is watched.
    GlobalOptions Watched(GlobalOptions options);
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }
    // Hands the record over and waits until it is stored, kept or lost
    // (CliContext::Finish asks, once the status is settled).
    RecordOutcome Finish(int status, const CliContext& ctx, const std::optional<std::uint32_t>& portId);

private:
    std::string Record(int status, const CliContext& ctx, const std::optional<std::uint32_t>& portId);

    // The whole lines that wait, of both streams, in the order they came.
    struct Held {
        std::mutex lock;
        std::deque<std::pair<std::ostream*, std::string>> lines;
        bool on = false;
        void PassAll(); // under lock
    };
    // Passes everything on at once but whole lines, which wait in held
    // while holding is on.
    class HeldLine final : public std::streambuf {
    public:
        HeldLine(std::ostream& to, Held& held) : to_(&to), held_(&held) {}
        const std::string& last() const { return last_; }
        void PassLine(); // under the lock: what there is of a line being written

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        void Take(const char* s, std::streamsize n); // under the lock
        std::ostream* to_;
        Held* held_;
        std::string line_; // being written, nothing of it passed on yet
        std::string current_;
        std::string last_;
    };
    // Passes on whatever waits: the work goes on, or the record is done.
    void Release();

    RunRecords& run_;
    const Command& command_;
    const CommandArgs& args_;
    bool simulated_ = false;
    bool required_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    Held held_;
    HeldLine outBuffer_;
    HeldLine errBuffer_;
    std::ostream out_;
    std::ostream err_;
    std::unique_ptr<capture::OperationTap> tap_;
};

} // namespace vorlo::cli
