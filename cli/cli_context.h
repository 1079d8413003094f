#pragma once

#include "cli/command_args.h"
#include "cli/command_grammar.h"
#include "common/clock.h"
#include "common/error_code.h"
#include "common/log_sink.h"
#include "common/output_file.h"
#include "link/ftdi_driver.h"
#include "link/link_env.h"
#include "link/wire_trace.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::history {
class Recorder;
} // namespace vorlo::history

namespace vorlo::cli {

// Exit statuses of the vorlo command (listed in --help and the README).
constexpr int kExitOk = 0;
constexpr int kExitDeviceFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDifferences = 3;  // diff: a send would change the device
constexpr int kExitIncompatible = 4; // version: the device needs another manager
constexpr int kExitNoUnit = 5;       // station: it ended without testing a unit
constexpr int kExitInterrupted = 130; // Ctrl-C or SIGTERM, as shells report 128 + SIGINT

struct GlobalOptions {
    bool simulated = false;
    std::string scenarioPath;
    bool virtualTime = false;
    std::string tracePath;
    std::string simStatePath; // simulated devices keep their state here
    std::optional<std::uint32_t> portId;
    std::string language = "de";
    // One JSON document on standard output instead of text (--json).
    bool json = false;
    // Several adapters at once (--port all, or --port more than once); the
    // runner gives each its own context with portId set.
    bool allPorts = false;
    std::vector<std::uint32_t> ports;
    // Set by the runner of several adapters: one trace file for all of them,
    // written a whole line at a time.
    std::FILE* sharedTrace = nullptr;
    // Several adapters run at once: nobody can answer a question.
    bool noPrompt = false;
    // --history: where device operations are recorded ("off", a URL, a file).
    std::string history;
    // --history-required (or VORLO_HISTORY_REQUIRED, the preference): a
    // device command whose record is neither stored nor kept fails.
    bool historyRequired = false;
    // Set by the history: the driver the link talks through, made from the
    // real one (which stays the context's).
    std::function<FtdiDriver&(FtdiDriver&)> observeDriver;
    // The command's words as its messages name it ("send", "eeprom read").
    std::string commandName = "vorlo";
    // From the command's table entry: it writes to the devices.
    bool changesDevices = false;
};

// Why a command failed: the machine code and the translated message.
struct Failure {
    ErrorCode code = ErrorCode::Failed;
    std::string message;
    bool shown = false; // already written to standard error
    // Said when the run ends, after the history's own lines on what was lost.
    bool saidAtEnd = false;
};

// What became of a command's record, as its recorder says once the status
// is settled.
struct RecordOutcome {
    // "stored", "kept", "off" or "lost" for the JSON document; null for a
    // command that keeps no record of its own operation.
    const char* history = nullptr;
    // Lost although --history-required asked for it.
    bool requiredLost = false;
};
using RecordFn = std::function<RecordOutcome(int status)>;

// The JSON document of a run that failed: {"ok": false, "exitStatus",
// "error": {code, message}, extra's keys, "log"}. Every failure document of
// vorlo is made here.
nlohmann::ordered_json FailureDocument(int status, ErrorCode code, const std::string& message,
                                       const std::vector<std::string>& log,
                                       const nlohmann::ordered_json& extra = nlohmann::ordered_json::object());

// Prints log lines to a stream; a clear starts nothing new on a terminal.
// Keeps the last line: a failure that only the log reported is named by it.
class StreamLog final : public LogSink {
public:
    explicit StreamLog(std::ostream& out) : out_(&out) {}
    void Line(std::string_view text) override;
    void Clear() override {}
    void Redirect(std::ostream& out) { out_ = &out; }
    const std::string& LastLine() const { return last_; }

private:
    std::ostream* out_;
    std::string last_;
};

// What a command works with. The driver, clock and trace are made only for
// commands that talk to adapters (see Link()).
class CliContext {
public:
    CliContext(GlobalOptions options, std::ostream& out, std::ostream& err);
    ~CliContext();

    const GlobalOptions& options() const { return options_; }
    // With --json, both collect their lines into the document's log (and
    // show them on standard error as they come).
    std::ostream& out();
    std::ostream& err();
    bool Json() const { return json_ != nullptr; }
    // The command's result: an object whose keys stand at the top level of
    // the JSON document (of a failure document too).
    void SetResult(nlohmann::ordered_json result);
    // {"ok", "exitStatus", "error", the result's keys, "log": [lines],
    // "history" when the command keeps a record of its operation}.
    nlohmann::ordered_json JsonDocument(int exitStatus);
    // The process's standard output: Finish writes the JSON document there
    // and checks that the result reached it.
    void PrintsTo(std::ostream& processOut) { processOut_ = &processOut; }
    // With --json on a streaming command: a failure before the first line of
    // the stream (refused input) is one JSON document, as with other
    // commands; from the first line on it is said in the stream.
    void DocumentUntilStream(bool on) { documentUntilStream_ = on; }
    LogSink& log() { return log_; }
    // Log lines go to standard error from now on, e.g. while standard
    // output carries JSON.
    void LogToStderr()
    {
        if (!json_) log_.Redirect(err_);
    }

    // The link environment on the chosen driver; null (with a message on err)
    // when the driver cannot be made, e.g. an unreadable scenario file.
    LinkEnv* Link();

    // Asks a yes/no question on standard input (default no). Always no when
    // several adapters run at once: then only --yes goes ahead.
    bool Confirm(const std::string& question);

    // The PortId to use: --port, else the first adapter the search lists.
    // Empty with a message on err when there is none.
    std::optional<std::uint32_t> ChoosePort();

    // The failure is the caller's, e.g. a --port that names no adapter: the
    // command's failing status becomes 2.
    void MarkUsageFault() { usageFault_ = true; }
    bool UsageFault() const { return usageFault_; }

    // Writes "vorlo COMMAND: message" to standard error and keeps it as the
    // reason the command failed (the first one kept wins: later failures
    // follow from it). Returns status, so that a command can end with it.
    int Fail(ErrorCode code, const std::string& message, int status = kExitDeviceFailure);
    // Keeps the reason of a failure the log has already reported (the log's
    // last line when message is empty); Finish repeats it on standard error.
    void NoteFailure(ErrorCode code, const std::string& message = {});
    // The history lost what --history-required asks for: the reason is said
    // once, after the history's own lines, when the run ends.
    int FailOnHistory(const std::string& message);
    const std::optional<Failure>& failure() const { return failure_; }
    const std::string& LastLogLine() const { return log_.LastLine(); }

    // What to do next when a signal ends the command here (for example after
    // the device entered its bootloader); the general hint when empty.
    void SetInterruptHint(std::string hint) { interruptHint_ = std::move(hint); }
    // A signal is the way this command normally ends (watch): no status 130.
    void InterruptEndsNormally() { interruptIsNormalEnd_ = true; }

    // The recorder of a command that records its own units (the station);
    // null when nothing is recorded.
    void UseRecorder(history::Recorder* recorder) { recorder_ = recorder; }
    history::Recorder* recorder() const { return recorder_; }

    // The command's status as the process reports it, settled here alone:
    // 130 and the closing line after a signal, 2 for a usage fault, a failure
    // when a required record was lost (record is asked once the status is
    // known) or the result could not be written, and the failure's reason on
    // standard error when only the log said it. Writes the JSON document.
    int Finish(int status, const RecordFn& record = {});

private:
    // Puts the command's own trace file in place; says so when it could not
    // be written completely (the command's result stays what it was).
    void CloseTrace();

    struct JsonCapture;

    GlobalOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<JsonCapture> json_;
    StreamLog log_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<FtdiDriver> driver_;
    std::FILE* traceFile_ = nullptr;
    OutputFile ownTrace_; // --trace of this command alone
    std::unique_ptr<WireTrace> trace_;
    std::string traceError_; // why the trace is incomplete; empty when it is whole
    std::unique_ptr<LinkEnv> env_;
    bool usageFault_ = false;
    bool stateLost_ = false; // the simulator's state file could not be written
    std::optional<Failure> failure_;
    std::string interruptHint_;
    bool interruptIsNormalEnd_ = false;
    std::ostream* processOut_ = nullptr;
    bool documentUntilStream_ = false;
    const char* history_ = nullptr; // what became of the record, for the document
    nlohmann::ordered_json result_ = nlohmann::ordered_json::object();
    history::Recorder* recorder_ = nullptr;
};

// The error code a failing status stands for when the command named none.
ErrorCode CodeOfStatus(int status);

using CommandFn = int (*)(CliContext& ctx, const CommandArgs& args);
using GrammarFn = void (*)(CommandGrammar& grammar, CommandArgs& args);
// A property that depends on what the command was told (eeprom write changes
// a device, eeprom read does not).
using ArgsTest = bool (*)(const CommandArgs& args);
// What a command's record holds beyond the exchange (flash: the file flashed).
using RecordDetailsFn = nlohmann::ordered_json (*)(const CommandArgs& args);

// How a command reaches devices.
enum class Reach {
    None,        // no device: files, the history, the adapter list
    EachPort,    // one device, and so each of several adapters at once; one record each
    OwnAdapters, // every adapter at once on drivers of its own, recording its units itself
};

struct Command {
    const char* name;
    const char* summary; // one line, German message id (translated when shown)
    Reach reach = Reach::None;
    // Writes to the devices: asks first (or needs --yes), and a lost
    // terminal does not stop it half-way. Null: never.
    ArgsTest changesDevice = nullptr;
    // --json streams one object per line as it goes instead of one document
    // at the end. Null: never.
    ArgsTest streamsJson = nullptr;
    // Its lines are readings meant the moment they are made: none waits
    // for the record of the operation.
    bool liveLines = false;
    RecordDetailsFn recordDetails = nullptr; // null: none
    GrammarFn grammar = nullptr; // what it accepts, bound to the fields of CommandArgs it reads
    CommandFn run = nullptr;

    bool ChangesDevice(const CommandArgs& args) const { return changesDevice != nullptr && changesDevice(args); }
    bool StreamsJson(const CommandArgs& args) const { return streamsJson != nullptr && streamsJson(args); }
    // "eeprom write" with its action, as messages and records name it.
    std::string Words(const CommandArgs& args) const;
};

// The table of commands, in the order --help lists them (cli/commands.cpp).
const std::vector<Command>& Commands();

// Declarations of the command functions, one file each.
int RunList(CliContext& ctx, const CommandArgs& args);
int RunIdentify(CliContext& ctx, const CommandArgs& args);
int RunSettings(CliContext& ctx, const CommandArgs& args);
int RunRead(CliContext& ctx, const CommandArgs& args);
int RunSave(CliContext& ctx, const CommandArgs& args);
int RunSend(CliContext& ctx, const CommandArgs& args);
int RunDiff(CliContext& ctx, const CommandArgs& args);
int RunDisconnect(CliContext& ctx, const CommandArgs& args);
int RunCalibrate(CliContext& ctx, const CommandArgs& args);
int RunInfo(CliContext& ctx, const CommandArgs& args);
int RunVersion(CliContext& ctx, const CommandArgs& args);
int RunWatch(CliContext& ctx, const CommandArgs& args);
int RunTestOutput(CliContext& ctx, const CommandArgs& args);
int RunEeprom(CliContext& ctx, const CommandArgs& args);
int RunFlash(CliContext& ctx, const CommandArgs& args);
int RunImage(CliContext& ctx, const CommandArgs& args);
int RunHistory(CliContext& ctx, const CommandArgs& args);
int RunStation(CliContext& ctx, const CommandArgs& args);
// The grammar of history (cli/cmd_history.cpp).
void HistoryGrammar(CommandGrammar& grammar, CommandArgs& args);

} // namespace vorlo::cli
