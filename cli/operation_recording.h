#pragma once

#include "cli/cli_context.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace vorlo::history {
class Recorder;
class OperationTap;
} // namespace vorlo::history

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
    // The failure's reason, repeated after the recorder's own lines so that
    // it stays the last line on standard error.
    void SetClosingLine(std::string line) { closing_ = std::move(line); }

private:
    std::ostream& err_;
    std::string closing_;
    std::mutex lock_;
    std::vector<std::string> warnings_;
    std::unique_ptr<history::Recorder> recorder_;
};

// One command on one device, recorded when it ends: sits between the command
// and its output streams and between the link and the driver (the details).
// Every byte reaches its stream unchanged and in order, but the last whole
// line of each stream waits until the record is stored or kept: a script
// that reads the result line may rely on the record being there. A line
// is passed on as soon as anything follows it (more output, a redrawn
// progress bar, a prompt, the next frame to the device), so progress still
// streams. The last line is also the record's message. Records nothing
// when the command never reached a driver.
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
    // Hands the record over and waits until it is stored, kept or lost;
    // returns the command's status, a failure when the record is required
    // and lost.
    int Finish(int status, CliContext& ctx, const std::optional<std::uint32_t>& portId);
    // The JSON document with "history": "stored", "kept", "off" or "lost".
    nlohmann::ordered_json WithHistory(nlohmann::ordered_json document) const;

private:
    std::string Record(int status, const CliContext& ctx, const std::optional<std::uint32_t>& portId);

    // Passes everything on but the newest complete line, which waits for
    // the next byte on either stream, a frame to the device or Finish. The
    // two streams share one lock and one count, so that what waits on one is
    // never overtaken by what came later on the other.
    class HeldLine final : public std::streambuf {
    public:
        HeldLine(std::ostream& to, std::mutex& lock, std::uint64_t& count) : to_(&to), lock_(&lock), count_(&count) {}
        void Pair(HeldLine& other) { other_ = &other; }
        // Off: every line goes on as it is complete.
        void Hold(bool on);
        const std::string& last() const { return last_; }
        // Passes on everything that waits on both streams, in order.
        void Release();

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        // All under lock_.
        void Take(const char* s, std::streamsize n);
        void PassHeld();
        void PassAll();
        void PassLine();
        std::ostream* to_;
        std::mutex* lock_;
        std::uint64_t* count_;
        HeldLine* other_ = nullptr;
        bool hold_ = false;
        std::string line_; // being written, nothing of it passed on yet
        std::string held_; // the newest complete line, with its break
        std::uint64_t heldAt_ = 0;
        std::string current_;
        std::string last_;
    };

    RunRecords& run_;
    const Command& command_;
    const CommandArgs& args_;
    bool simulated_ = false;
    bool required_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    const char* state_ = "off";
    std::mutex holdLock_;
    std::uint64_t order_ = 0;
    HeldLine outBuffer_;
    HeldLine errBuffer_;
    std::ostream out_;
    std::ostream err_;
    std::unique_ptr<history::OperationTap> tap_;
};

} // namespace vorlo::cli
