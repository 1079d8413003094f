// The history against both stores: the same cases on an SQLite file and on a
// real PostgreSQL server started for this run.

#include "frontend/history_setting.h"
#include "history/backlog.h"
#include "history/record_text.h"
#include "history/recorder.h"
#include "common/sha256.h"
#include "history/sqlite_store.h"
#include "history/store_factory.h"
#include "tests/cli/cli_run.h"
#include "tests/history/pg_cluster.h"
#include "tests/update/hex_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorlo::history;
using namespace vorlo::frontend;
using vorlo::cli::testing::Has;
using vorlo::cli::testing::Lines;
using vorlo::cli::testing::TempDir;
using vorlo::cli::testing::Vorlo;
using Json = nlohmann::json;

namespace {

// All the PostgreSQL tests share one server, and each test takes a database of its own from it. A
// test that stops the server therefore has to start it again before the next one runs.
vorlo::history::testing::PgCluster& Cluster() { return vorlo::history::testing::SharedCluster(); }

// Three blocks of firmware.
std::string SmallFirmware()
{
    std::string text;
    // Ten records of 16 bytes, each filled with its own address: the record at 0x20 holds sixteen
    // times 0x20. That makes 160 bytes, two and a half blocks of 64, so the third block is only
    // half filled by the file and the fill bytes get tested too.
    for (int a = 0; a < 0xA0; a += 16)
        text += vorlo::test::Rec(0, static_cast<std::uint16_t>(a), std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(a))) + "\n";
    return text + vorlo::test::kEnd + "\n";
}

// Hashes the bytes of any string. The tests use it both for the text of the hex file and for the
// image bytes sent to the device, which are two different hashes in the same record.
std::string FileSha(const std::string& text)
{
    vorlo::Sha256 h;
    h.Update(text.data(), text.size());
    return h.HexDigest();
}

// The first blocks of SmallFirmware's image as they go to the bootloader:
// what it does not fill goes out as 0xFF.
std::string SmallFirmwareBlocks(int blocks)
{
    std::string bytes;
    // The index is rounded down to its 16-byte record, so byte 37 is 37 / 16 * 16 = 32, the value
    // SmallFirmware put there. From 160 on it is fill: with three blocks, the last 32 of the 192
    // bytes.
    for (int i = 0; i < blocks * 64; ++i) bytes += static_cast<char>(i < 0xA0 ? i / 16 * 16 : 0xFF);
    return bytes;
}

// A child process whose standard output we read line by line.
struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

// Starts the program named by args[0] and returns its pid with the read end of its standard
// output. The caller owns both: it closes the stream with fclose and reaps the process with Wait.
// If the pipe cannot be made, the result is the empty Child.
Child Spawn(const std::vector<std::string>& args, bool quiet = false)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        // Standard error is inherited from the test unless quiet is set. Only standard output goes
        // into the pipe, so warnings never mix with the lines a test counts or compares.
        if (quiet) dup2(open("/dev/null", O_WRONLY), 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        // The pointers borrow the strings in args, which stay alive until execv replaces the
        // process. The cast is there because execv takes non-const pointers; it does not write
        // through them.
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit leaves without running the parent's exit handlers or
        // flushing its copied stdio buffers, which would print the test's pending output a second
        // time. 127 is the shell's status for a command that was not found.
        _exit(127);
    }
    // The parent must give up its copy of the write end. While any copy is open the pipe has no
    // end of file, and ReadLines without a limit would wait for ever after the child has gone.
    close(fds[1]);
    return {pid, fdopen(fds[0], "r")};
}

// Reads up to atMost lines, or up to end of file, which comes when the writing process has ended.
// The newline is cut off, and a last line without one is kept as it is.
std::vector<std::string> ReadLines(FILE* f, std::size_t atMost = SIZE_MAX)
{
    std::vector<std::string> lines;
    char buffer[256];
    // The count is tested before fgets, so reaching the limit neither waits for another line nor
    // takes one out of the stream. A second call on the same stream goes on where the first
    // stopped, which the kill test uses to collect what was still in the pipe.
    while (lines.size() < atMost && std::fgets(buffer, sizeof buffer, f)) {
        std::string l = buffer;
        if (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// Reaps the child and returns the raw status. Callers take it apart with WIFEXITED and
// WEXITSTATUS; for a child killed by a signal the exit status part means nothing.
int Wait(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Runs each case once per store, with the kind of store as the test parameter. Each test gets a
// new file or a new database, so it starts with no records and may count from zero. Open reads and
// writes the store directly, while Cli goes through the command line, so one can check the other.
class HistoryStore : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // The station's own file (and backlog) lives in the test's folder.
        setenv("XDG_DATA_HOME", dir.Path("xdg").c_str(), 1);
        // A value inherited from the shell that started the tests must not choose the store; the
        // runs are to depend on the --history they are given.
        unsetenv(kHistoryEnvVariable);
        if (GetParam() == "postgres") {
            // An ASSERT here ends SetUp, and googletest then skips the test body, so no case runs
            // with an empty location.
            ASSERT_TRUE(Cluster().error().empty()) << Cluster().error();
            location = Cluster().NewDatabase();
        } else {
            location = dir.Path("line.sqlite");
        }
    }

    // Each call opens the store anew, so what it reads has really reached the store and is not
    // left over in an older handle. Several tests call it and drop the result just to have the
    // schema in place.
    std::unique_ptr<Store> Open()
    {
        std::string error;
        return OpenStore(ParseStoreLocation(location, error));
    }
    // An empty filter returns everything, simulated records included, newest first. The tests rely
    // on both: their runs are simulated, and they take front() as the record just written.
    std::vector<Record> All() { return Open()->Query({}); }

    vorlo::cli::testing::Run Cli(std::vector<std::string> args)
    {
        // The option goes in front of the command word, as a global option. The vector was passed
        // by value, so the caller's list stays as it was.
        args.insert(args.begin(), {"--history", location});
        return Vorlo(args);
    }

    TempDir dir;
    std::string location;
};

// ---------------------------------------------------------------- operations

struct OperationCase {
    const char* name;
    std::vector<std::string> args; // after --sim --virtual-time
    int status;
    const char* operation;
    bool ok;
    // Gets the parsed details and the test's folder, for what differs from command to command. The
    // columns common to all the commands are compared in the loop below.
    std::function<void(const Json& details, const TempDir& dir)> check;
};

TEST_P(HistoryStore, everyDeviceCommand_leavesOneRecordWithItsDetails)
{
    const std::string ini = dir.Path("s.ini");
    const std::string hex = dir.Write("fw.hex", SmallFirmware());
    const std::string scenarios = VORLO_SCENARIO_DIR;
    const std::vector<OperationCase> cases = {
        {"identify", {"identify"}, 0, "identify", true,
         [](const Json& d, const TempDir&) {
             // The duration is the only key: identify has nothing to add to it, and a stray detail
             // would make the size 2.
             EXPECT_EQ(d.size(), 1u) << d.dump();
             EXPECT_GE(d["durationMs"], 0);
         }},
        {"read", {"read"}, 0, "read", true,
         [](const Json& d, const TempDir&) { EXPECT_EQ(d["settingsRead"].size(), 16u); }},
        {"save then send", {"send", ini, "--yes"}, 0, "send", true,
         [](const Json& d, const TempDir&) {
             ASSERT_EQ(d["settingsSent"].size(), 16u);
             // The file was saved from the same simulated device, so the settings sent equal those
             // read before and those read back afterwards. A file with other values would break
             // the first comparison.
             EXPECT_EQ(d["settingsSent"], d["settingsRead"]);
             EXPECT_EQ(d["settingsReadBack"], d["settingsSent"]);
         }},
        {"calibrate first time", {"--sim=" + scenarios + "/uncalibrated.json", "calibrate", "--tester", "ABC", "--yes"},
         0, "calibrate", true,
         [](const Json& d, const TempDir&) {
             EXPECT_EQ(d["referencesBefore"], Json::array({65535, 65535, 65535})) << d.dump();
             EXPECT_EQ(d["referencesAfter"].size(), 3u);
             // Without this, a calibration that taught nothing and left the old references in
             // place would pass the size check.
             EXPECT_NE(d["referencesAfter"], d["referencesBefore"]);
             EXPECT_EQ(d["teachCommands"], 3);
             // The stamp is keyed by address written as text. The tester's letters lie one after
             // another from 0xE6, so the third of "ABC" is at 0xE8. The character literals compare
             // as the numbers 65 and 67.
             EXPECT_EQ(d["stamp"]["0xE6"], 'A');
             EXPECT_EQ(d["stamp"]["0xE8"], 'C');
             EXPECT_TRUE(d["stamp"].contains("0xF2")); // the year of the first calibration
         }},
        {"eeprom write", {"eeprom", "write", "0x20", "7", "--yes"}, 0, "eeprom write", true,
         [](const Json& d, const TempDir&) {
             // The address given as 0x20 is stored as the plain number 32.
             EXPECT_EQ(d["eepromWritten"], Json::parse(R"([{"address":32,"value":7}])"));
         }},
        {"flash", {"flash", hex, "--yes"}, 0, "flash", true,
         [&](const Json& d, const TempDir& t) {
             EXPECT_EQ(d["hexFile"], hex);
             // sha256 is taken over the text of the file, flashedSha256 over the bytes sent. The
             // 160 bytes of the file need three blocks, so flashedBytes is 3 * 64 = 192, with the
             // fill counted in.
             EXPECT_EQ(d["sha256"], FileSha(t.Read("fw.hex")));
             EXPECT_EQ(d["blockFrames"], 3);
             EXPECT_FALSE(d.contains("failedBlock"));
             EXPECT_EQ(d["flashedBytes"], 192);
             EXPECT_EQ(d["flashedSha256"], FileSha(SmallFirmwareBlocks(3)));
         }},
        {"watch", {"watch", "--count", "3"}, 0, "watch", true,
         [](const Json& d, const TempDir&) {
             EXPECT_EQ(d["ticks"], 3);
             EXPECT_EQ(d["failures"], 0);
         }},
        {"silent device", {"--sim=" + scenarios + "/production-line.json", "--port", "1003", "read"}, 1, "read", false,
         [](const Json& d, const TempDir&) { EXPECT_FALSE(d.contains("settingsRead")); }},
    };
    // Several cases need a settings file. Saving it with the history off keeps that run out of the
    // store.
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "--history", "off", "save", ini}).status, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--sim", "--virtual-time"};
        // A case that brings its own scenario must not get the plain --sim as well, so its list
        // starts over with the virtual clock alone.
        if (c.args[0].rfind("--sim=", 0) == 0) args = {"--virtual-time"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // All the cases write to the same store, so each one is measured against the count just
        // before it. One more means that the run left neither two records nor none.
        const auto before = All().size();
        const auto run = Cli(args);
        ASSERT_EQ(run.status, c.status) << run.err;
        const auto records = All();
        ASSERT_EQ(records.size(), before + 1);
        const Record& r = records.front();
        EXPECT_EQ(r.operation, c.operation);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_TRUE(r.simulated);
        EXPECT_EQ(r.program, "vorlo");
        EXPECT_FALSE(r.station.empty());
        if (c.ok) {
            EXPECT_EQ(r.hardwareId, 5001u);
            EXPECT_EQ(r.firmwareVersion, 53);
            EXPECT_TRUE(r.errorCode.empty());
        } else {
            EXPECT_EQ(r.portId, 1003u);
            EXPECT_EQ(r.errorCode, "no-answer"); // the command line's code for a silent device
            // The record keeps the words the operator saw. The check for an empty message after it
            // matters, since empty text would be found in any output.
            EXPECT_TRUE(Has(run.err + run.out, r.message)) << r.message;
            EXPECT_FALSE(r.message.empty());
        }
        c.check(Json::parse(r.details), dir);
    }
}

TEST_P(HistoryStore, flashRefusedAtBlockOne_recordsOnlyTheBlockTheDeviceTook)
{
    const std::string hex = dir.Write("fw.hex", SmallFirmware());
    const auto run = Cli({"--sim=" + std::string(VORLO_SCENARIO_DIR) + "/production-line.json", "--virtual-time",
                          "--port", "1005", "flash", hex, "--yes"});
    ASSERT_EQ(run.status, 1) << run.err;
    const auto records = All();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].operation, "flash");
    EXPECT_FALSE(records[0].ok);
    const Json d = Json::parse(records[0].details);
    // Blocks count from 0: failing at block 1 means that block 0 was taken, hence 64 bytes flashed
    // and the hash of that one block. The hash of the file is still that of the whole text.
    EXPECT_EQ(d["failedBlock"], 1);
    EXPECT_EQ(d["sha256"], FileSha(SmallFirmware()));
    EXPECT_EQ(d["flashedBytes"], 64);
    EXPECT_EQ(d["flashedSha256"], FileSha(SmallFirmwareBlocks(1)));
}

TEST_P(HistoryStore, severalAdaptersAtOnce_eachLeavesItsRecord)
{
    const auto run = Cli({"--sim=" VORLO_SCENARIO_DIR "/production-line.json", "--virtual-time", "--port", "all",
                          "identify"});
    // A set, so two records of one adapter would count once and 8 can only come from eight
    // different ports. The adapter whose device stays silent is among them, as a failed identify
    // is recorded too.
    std::set<std::uint32_t> ports;
    for (const auto& r : All()) {
        EXPECT_EQ(r.operation, "identify");
        ports.insert(*r.portId);
    }
    EXPECT_EQ(ports.size(), 8u);
}

// Every line the command prints, with the adapters whose record the store
// held at the moment the line arrived.
struct SeenLine {
    bool err;
    std::string text;
    std::set<std::uint32_t> stored;
};

// An output stream buffer that looks into the store at the moment a line ends. It sets up no
// buffer area, so every character passes through overflow at once and nothing is held back. Two of
// them, for output and errors, share one list and one lock, so the list keeps the order of arrival
// across both streams. Text with no newline after it never enters the list.
class Witness final : public std::streambuf {
public:
    Witness(bool err, std::vector<SeenLine>& seen, std::mutex& lock, std::function<std::set<std::uint32_t>()> stored)
        : err_(err), seen_(seen), lock_(lock), stored_(std::move(stored))
    {
    }

protected:
    int_type overflow(int_type ch) override
    {
        // The stream library may call overflow with end of file, which carries no character.
        // Anything but end of file as the answer means success; returning ch itself would report a
        // failure.
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        if (c != '\n') {
            line_ += c;
            return ch;
        }
        // The lock is held while the store is queried. The snapshot thus belongs to exactly this
        // line, no other line gets in between, and the two buffers never use the one store handle
        // at the same time.
        std::lock_guard guard(lock_);
        seen_.push_back({err_, line_, stored_()});
        line_.clear();
        return ch;
    }

private:
    bool err_;
    // References to the test's own objects: the list and the mutex must outlive both buffers, so
    // the test declares them first.
    std::vector<SeenLine>& seen_;
    std::mutex& lock_;
    std::function<std::set<std::uint32_t>()> stored_;
    std::string line_;
};

TEST_P(HistoryStore, resultLinesArriveAfterTheirRecord_progressBeforeIt)
{
    const std::string hex = dir.Write("fw.hex", SmallFirmware());
    const std::string ini = dir.Path("s.ini");
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "--history", "off", "save", ini}).status, 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool progress; // it prints while it works
        std::vector<std::string> results; // the lines read last, once the record is there
    };
    const std::string line = "--sim=" VORLO_SCENARIO_DIR "/production-line.json";
    const std::vector<Case> cases = {
        {"flash", {"--sim", "flash", hex, "--yes"}, true, {"Programmierung erfolgreich!", "Bitte neu verbinden!"}},
        {"send", {"--sim", "send", ini, "--yes"}, true, {}},
        {"silent device", {line, "--port", "1003", "read"}, false, {}},
        {"several adapters", {line, "--port", "all", "identify"}, false, {"7 von 8 Geräten erfolgreich"}},
    };
    // A handle separate from the one the run opens for itself. It sees only what has been
    // committed, which is the point: a record still on its way must not count as stored.
    auto store = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store fills up from case to case. Remembering the uids already there lets the
        // function below report only the ports of the current run's records; a record without a
        // port would count as 0.
        std::set<std::string> before;
        for (const auto& r : store->Query({})) before.insert(r.uid);
        const auto stored = [&] {
            std::set<std::uint32_t> ports;
            for (const auto& r : store->Query({}))
                if (before.count(r.uid) == 0) ports.insert(r.portId.value_or(0));
            return ports;
        };
        std::vector<SeenLine> seen;
        std::mutex lock;
        Witness outBuffer(false, seen, lock, stored);
        Witness errBuffer(true, seen, lock, stored);
        std::ostream out(&outBuffer);
        std::ostream err(&errBuffer);
        std::vector<std::string> args = {"vorlo", "--history", location, "--virtual-time"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The pointers are taken after the last insert into args, because growing the vector could
        // move the strings they point to.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        // Main is called directly with the witness streams. A run that only handed back its
        // finished output could not tell when each line came.
        vorlo::cli::Main(static_cast<int>(argv.size()), argv.data(), out, err);
        ASSERT_FALSE(seen.empty());
        // The state once the run is over: the ports of all its records. The lines that have to
        // wait for their record are compared with this set.
        const auto all = stored();
        ASSERT_FALSE(all.empty());
        // Progress streams: what comes before the work is done is out before any record.
        if (c.progress) {
            EXPECT_TRUE(seen.front().stored.empty()) << seen.front().text;
        }
        // The last line of each stream, and of each adapter, waits for its record.
        std::map<std::string, std::size_t> lastOf;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const std::string& text = seen[i].text;
            // Each later line overwrites the index, so what remains is the last line of each key.
            // A line such as "[1003] ..." counts twice: for its stream, and for the key "[1003]"
            // of its adapter.
            lastOf[seen[i].err ? "err" : "out"] = i;
            if (text.rfind("[", 0) == 0) lastOf[text.substr(0, text.find(']') + 1)] = i;
        }
        for (const auto& [what, i] : lastOf) {
            SCOPED_TRACE(what + ": " + seen[i].text);
            if (what[0] == '[') {
                // For the key "[1003]", substr(1) gives "1003]" and stoul stops at the bracket,
                // which leaves 1003. An adapter's last line needs only that adapter's record;
                // others may still be at work.
                EXPECT_EQ(seen[i].stored.count(static_cast<std::uint32_t>(std::stoul(what.substr(1)))), 1u);
            } else {
                // The last line of a stream closes the whole run, so by then every record of the
                // run must be in the store, not just one.
                EXPECT_EQ(seen[i].stored, all);
            }
        }
        for (const auto& result : c.results) {
            // Whole lines are compared, not parts of them, so a reworded result fails here as not
            // found.
            const auto it = std::find_if(seen.begin(), seen.end(), [&](const SeenLine& l) { return l.text == result; });
            ASSERT_NE(it, seen.end()) << result;
            EXPECT_EQ(it->stored, all) << result;
        }
    }
}

TEST_P(HistoryStore, historyOff_recordsNothing)
{
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "--history", "off", "read"}).status, 0);
    // The same command with the history on. It shows that the store does take records, so the 1
    // below is not the count of a store that takes nothing.
    ASSERT_EQ(Cli({"--sim", "--virtual-time", "read"}).status, 0);
    EXPECT_EQ(All().size(), 1u);
}

// ------------------------------------------------------- writers at once

TEST_P(HistoryStore, eightThreadsInTwoProcesses_everyRecordOnce)
{
    const int threads = 8;
    const int count = 25;
    Open(); // the schema, so both start on the same footing
    Child a = Spawn({VORLO_HISTORY_WRITER, location, std::to_string(threads), std::to_string(count), "a"});
    Child b = Spawn({VORLO_HISTORY_WRITER, location, std::to_string(threads), std::to_string(count), "b"});
    // Both pipes are read to their end before Wait. A writer whose pipe is full stops until
    // someone reads, so waiting for it first could hang the test.
    const auto printedA = ReadLines(a.out);
    const auto printedB = ReadLines(b.out);
    EXPECT_EQ(WEXITSTATUS(Wait(a.pid)), 0);
    EXPECT_EQ(WEXITSTATUS(Wait(b.pid)), 0);
    std::fclose(a.out);
    std::fclose(b.out);
    // A multiset keeps duplicates. The size must be 2 * 8 * 25 = 400, and each expected uid, such
    // as "a-3-17" for process a, thread 3, record 17, must be there exactly once; together that
    // rules out lost, doubled and foreign records.
    std::multiset<std::string> uids;
    for (const auto& r : All()) uids.insert(r.uid);
    ASSERT_EQ(uids.size(), static_cast<std::size_t>(2 * threads * count));
    for (const char* tag : {"a", "b"})
        for (int t = 0; t < threads; ++t)
            for (int n = 0; n < count; ++n)
                EXPECT_EQ(uids.count(std::string(tag) + "-" + std::to_string(t) + "-" + std::to_string(n)), 1u);
}

TEST_P(HistoryStore, killedInTheMiddleOfWriting_keepsEveryCommittedRecordAndStaysUsable)
{
    Open();
    // A million records per thread is far more than gets written before the kill, so the process
    // is sure to be in the middle of its work when the signal comes.
    Child w = Spawn({VORLO_HISTORY_WRITER, location, "2", "1000000", "k"});
    // The writer prints a uid for each record it reports as stored, so these lines are promises
    // the store has to keep. Waiting for 60 of them makes sure that writing is well under way.
    auto committed = ReadLines(w.out, 60);
    ASSERT_EQ(committed.size(), 60u);
    kill(w.pid, SIGKILL);
    for (const auto& l : ReadLines(w.out)) committed.push_back(l); // printed before the kill
    Wait(w.pid);
    std::fclose(w.out);

    auto store = Open();
    std::multiset<std::string> uids;
    for (const auto& r : store->Query({})) uids.insert(r.uid);
    // Two different checks: every uid that was printed is there once, and no uid at all is there
    // twice, including those stored whose line was never printed.
    for (const auto& uid : committed) EXPECT_EQ(uids.count(uid), 1u) << uid;
    for (const auto& uid : uids) EXPECT_EQ(uids.count(uid), 1u) << uid;
    Record r;
    r.uid = NewRecordUid();
    r.operation = "read";
    // Add returns the number of records that were new. The 1 shows that the store still takes
    // writes and that the dead process has left no lock behind.
    EXPECT_EQ(store->Add({r}), 1u);
}

// ------------------------------------------------ vorlo itself, cut short

std::vector<std::string> VorloArgs(std::vector<std::string> args)
{
    // Spawn runs its first argument as a path, with no search through PATH, so the program goes in
    // front.
    args.insert(args.begin(), VORLO_CLI);
    return args;
}

// A hang-up (a dropped ssh session) lets a device change finish: the
// process records it once and ends with its own status.
TEST_P(HistoryStore, hangUpDuringSendOrFlash_theProcessStoresItsRecordOnce)
{
    std::string hex;
    // Twenty records of 32 bytes, 640 bytes or ten blocks, against the three of SmallFirmware. The
    // larger image keeps the flash busy long enough for the signal to fall inside it.
    for (std::uint16_t a = 0; a < 640; a += 32) hex += vorlo::test::Data(a, 32) + "\n";
    const std::string fw = dir.Write("fw.hex", hex + vorlo::test::kEnd + "\n");
    const std::string ini = dir.Path("s.ini");
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "--history", "off", "save", ini}).status, 0);
    struct Case {
        const char* operation;
        int atMs; // in the middle of the work
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"send", 1500, {"send", ini, "--yes"}},
        {"flash", 6000, {"flash", fw, "--yes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // The scenario itself names the signal and its moment, for the send case
        // {"atMs":1500,"signal":"SIGHUP"}. The test therefore has no need to time a kill from
        // outside.
        const std::string scenario =
            dir.Write(std::string(c.operation) + ".json",
                      R"({"adapters":[{"chipType":5,"portId":305419896,"device":{}}],"interrupt":{"atMs":)" +
                          std::to_string(c.atMs) + R"(,"signal":"SIGHUP"}})");
        const auto before = All().size();
        std::vector<std::string> args = {"--history", location, "--sim=" + scenario, "--virtual-time", "--sim-state",
                                         dir.Path("state.json")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A process of its own, since the signal concerns the whole process and its real exit
        // status is part of what is tested.
        Child child = Spawn(VorloArgs(args), true);
        const auto lines = ReadLines(child.out);
        std::fclose(child.out);
        const int status = Wait(child.pid);
        // False if the hang-up ended the process, in which case there would be no exit status to
        // compare. This check has to come first.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const auto records = All();
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.front().operation, c.operation);
        EXPECT_TRUE(records.front().ok);
        // The success message comes at the end of the work, so finding it shows that the flash
        // went on to the last block after the signal and was not merely recorded as done.
        if (std::string(c.operation) == "flash") {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Programmierung erfolgreich!"), lines.end());
        }
    }
}

// kill -9 at whatever moment: the store stays whole, every adapter whose
// result was printed has its record (once), and the next run adds its own.
TEST_P(HistoryStore, killedVorlo_leavesAWholeStoreWithEveryRecordItReported)
{
    // Three moments for the kill, given as the number of lines read before it. Should the run end
    // sooner, ReadLines returns at the end of the output and the rest of the checks hold all the
    // same.
    for (const std::size_t afterLines : {1u, 6u, 20u}) {
        SCOPED_TRACE(afterLines);
        const auto before = All().size();
        Child child = Spawn(VorloArgs({"--history", location, "--sim=" VORLO_SCENARIO_DIR "/production-line.json",
                                       "--virtual-time", "--port", "all", "identify"}),
                            true);
        const auto printed = ReadLines(child.out, afterLines);
        // The process has not been reaped yet, so the pid still belongs to it even if it has
        // already ended. Wait must come after the kill for that reason.
        kill(child.pid, SIGKILL);
        Wait(child.pid);
        std::fclose(child.out);
        if (GetParam() == "sqlite") {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(location.c_str(), &db), SQLITE_OK);
            sqlite3_stmt* check = nullptr;
            // SQLite checks the whole file and answers with the single row "ok" if it finds
            // nothing wrong; otherwise the first row describes a problem. A connection of its own
            // is used, apart from the store class.
            ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))), "ok");
            sqlite3_finalize(check);
            sqlite3_close(db);
        }
        std::multiset<std::string> uids;
        std::set<std::uint32_t> ports;
        const auto records = All();
        for (const auto& r : records) {
            uids.insert(r.uid);
            ports.insert(r.portId.value_or(0));
        }
        for (const auto& u : uids) EXPECT_EQ(uids.count(u), 1u) << u;
        // An adapter's line with this text counts as a result the operator has seen. In "[1001]
        // ..." the port follows the bracket, so substr(1) lets stoul read 1001, and that port must
        // have a record.
        for (const auto& l : printed)
            if (Has(l, "Benötigte Manager-Version")) EXPECT_EQ(ports.count(std::stoul(l.substr(1))), 1u) << l;
        const auto next = Cli({"--sim", "--virtual-time", "read"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(All().size(), records.size() + 1);
        // Records from before this round must not have been lost. How many the killed run added is
        // left open, as that depends on the moment of the kill.
        EXPECT_GE(records.size(), before);
    }
}

// ------------------------------------------------------ filters, formats

Record Fixed(const char* uid, std::int64_t timeMs, std::uint32_t hwid, std::uint32_t port, const char* op, bool ok,
             const char* message = "")
{
    // Everything except the parameters is the same in each record, so a filter can only tell them
    // apart by what the test chose. timeMs decides the order, as results come newest first.
    Record r;
    r.uid = uid;
    r.timeMs = timeMs;
    r.station = "st1";
    r.user = "tech";
    r.program = "vorlo";
    r.version = "5.32";
    r.hardwareId = hwid;
    r.portId = port;
    r.firmwareVersion = 53;
    r.operation = op;
    r.ok = ok;
    // A record that is ok has no code. The failed ones all carry the same code unless the caller
    // replaces it.
    r.errorCode = ok ? "" : "no-answer";
    r.message = message;
    r.details = R"({"settingsRead":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]})";
    return r;
}

TEST_P(HistoryStore, historyCommand_filtersAndFormats)
{
    // A day in milliseconds, 24 * 60 * 60 * 1000, the unit of timeMs.
    const std::int64_t day = 86400000;
    const std::int64_t jan1 = *ParseUtcDate("2026-01-01");
    // Five milliseconds after u2 on the same day, so u5 comes before u2 in a list that is newest
    // first. It differs in station and user as well, for those two filters.
    Record elsewhere = Fixed("u5", jan1 + day + 5, 5003, 1003, "read", true);
    elsewhere.station = "st2";
    elsewhere.user = "anna";
    // The newest record of all, and the only simulated one. It would head every list that forgot
    // to leave simulated records out.
    Record simulated = Fixed("u6", jan1 + 4 * day, 5001, 1001, "read", true);
    simulated.simulated = true;
    Open()->Add({Fixed("u1", jan1, 5001, 1001, "read", true), Fixed("u2", jan1 + day, 5001, 1002, "send", false, "Adresse 3, \"Wert\""),
                 Fixed("u3", jan1 + 2 * day, 5002, 1001, "flash", true),
                 Fixed("u4", jan1 + 3 * day + 1500, 5002, 1002, "calibrate", false, "Abbruch"), elsewhere, simulated});

    struct FilterCase {
        std::vector<std::string> args;
        std::vector<std::string> uids; // newest first
    };
    // --since includes its moment and --until does not: u2 lies exactly at midnight on 2 January,
    // so it is found by the first and left out by the second. u4 lies at 00:00:01.500, between the
    // two seconds asked for further down. A device may be given in hexadecimal: 0x138A is 5002.
    const std::vector<FilterCase> cases = {
        {{}, {"u4", "u3", "u5", "u2", "u1"}},
        {{"--include-simulated"}, {"u6", "u4", "u3", "u5", "u2", "u1"}},
        {{"--device", "5001"}, {"u2", "u1"}},
        {{"--device", "0x138A"}, {"u4", "u3"}},
        {{"--port", "1002"}, {"u4", "u2"}},
        {{"--operation", "flash"}, {"u3"}},
        {{"--since", "2026-01-02"}, {"u4", "u3", "u5", "u2"}},
        {{"--until", "2026-01-02"}, {"u1"}},
        {{"--since", "2026-01-02", "--until", "2026-01-03T00:00"}, {"u5", "u2"}},
        {{"--station", "st2"}, {"u5"}},
        {{"--operator", "tech"}, {"u4", "u3", "u2", "u1"}},
        {{"--limit", "2"}, {"u4", "u3"}},
        {{"--all", "--include-simulated", "--operation", "read"}, {"u6", "u5", "u1"}},
        {{"--since", "2026-01-04T00:00:01"}, {"u4"}},
        {{"--since", "2026-01-04 00:00:02"}, {}},
        {{"--failed"}, {"u4", "u2"}},
        {{"--failed", "--device", "5002", "--since", "2026-01-03"}, {"u4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"history", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Json document = Json::parse(run.out);
        std::vector<std::string> got;
        for (const auto& r : document["records"]) got.push_back(r["uid"]);
        EXPECT_EQ(got, c.uids);
    }

    const auto table = Lines(Cli({"history"}).out);
    // The heading and the five records that are not simulated. Row 1 is thus u4, the newest, which
    // the checks further down look at.
    ASSERT_EQ(table.size(), 6u);
    // A table that shows nothing says what the filter hid from the simulator.
    const struct {
        std::vector<std::string> args;
        const char* last;
    } hiddenCases[] = {
        {{"--since", "2026-01-04T12:00"}, "(1 Eintrag vom Simulator ausgeblendet; --include-simulated zeigt ihn)"},
        {{"--lang", "en", "--since", "2026-01-04T12:00"}, "(1 simulated record hidden; --include-simulated shows it)"},
        {{"--since", "2026-01-06"}, nullptr},
        {{"--operation", "flash"}, nullptr},
    };
    for (const auto& c : hiddenCases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"history"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto lines = Lines(Cli(args).out);
        ASSERT_FALSE(lines.empty());
        if (c.last != nullptr) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines.back(), c.last);
        } else {
            EXPECT_FALSE(Has(lines.back(), "--include-simulated"));
        }
    }
    // More than one hidden record needs the plural, both for the noun and for the pronoun at the
    // end. The runs above hide only one, so the function is called directly.
    EXPECT_EQ(HiddenSimulatedLine(6), "(6 Einträge vom Simulator ausgeblendet; --include-simulated zeigt sie)");
    EXPECT_TRUE(Has(table[1], "2026-01-04 00:00:01.500Z"));
    EXPECT_TRUE(Has(table[1], "calibrate"));
    EXPECT_TRUE(Has(table[1], "Abbruch"));

    const auto csv = Cli({"history", "--csv", "--operation", "send"}).out;
    const auto csvLines = Lines(csv);
    ASSERT_EQ(csvLines.size(), 2u);
    // A CSV field with commas or quotes is put in quotes, and each quote inside it is doubled. The
    // message of u2 has both, and the details are JSON, so they are full of them.
    EXPECT_TRUE(Has(csvLines[1], R"("Adresse 3, ""Wert""")")) << csvLines[1];
    EXPECT_TRUE(Has(csvLines[1], R"("{""settingsRead"":[1,2,3)")) << csvLines[1];

    // The id is the number the store itself gave the record, not the uid. The test takes it from
    // the list and passes it back as text, the way an operator would.
    const auto id = Json::parse(Cli({"history", "--json", "--operation", "flash"}).out)["records"][0]["id"];
    const auto shown = Cli({"history", "show", id.dump()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(Has(shown.out, "flash"));
    EXPECT_TRUE(Has(shown.out, "settingsRead: [1,2,3"));
    const auto shownJson = Json::parse(Cli({"history", "show", id.dump(), "--json"}).out);
    EXPECT_EQ(shownJson["record"]["uid"], "u3");
    // In JSON output the details are a nested object, not a string holding JSON, so the sixteenth
    // setting can be reached by index.
    EXPECT_EQ(shownJson["record"]["details"]["settingsRead"][15], 16);
}

TEST_P(HistoryStore, historyCommand_badInputIsAUsageError)
{
    // Two sorts of error: values that make no sense, such as 30 February, and options that
    // contradict each other, such as --all with --limit or a summary with --csv. Each must end
    // with status 2 and say something on standard error.
    const std::vector<std::vector<std::string>> cases = {
        {"history", "--since", "2026-02-30"}, {"history", "--since", "yesterday"}, {"history", "--device", "70000"},
        {"history", "--json", "--csv"},        {"history", "show", "x1"},          {"history", "show"},
        {"--port", "all", "history"},          {"history", "--limit", "0"},       {"history", "--all", "--limit", "5"},
        {"history", "--until", "soon"},
        {"history", "--lot", ""},              {"history", "--summary", "--csv"}, {"history", "--summary", "--limit", "5"},
        {"history", "--summary", "--all"},     {"history", "--summary", "--operation", "read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        const auto run = Cli(c);
        EXPECT_EQ(run.status, 2);
        EXPECT_FALSE(run.err.empty());
    }
    // A well-formed request for a record that does not exist gives status 1, as against 2 for
    // input that cannot be accepted.
    EXPECT_EQ(Cli({"history", "show", "999999"}).status, 1);
    // An unknown operation is refused, not answered with an empty list, and the message offers the
    // nearest known name. The station's operations are among those names.
    const auto typo = Cli({"history", "--operation", "sned"});
    EXPECT_EQ(typo.status, 2);
    EXPECT_TRUE(Has(typo.err, "\"send\"")) << typo.err;
    const auto stationTypo = Cli({"history", "--operation", "station-unti"});
    EXPECT_EQ(stationTypo.status, 2);
    EXPECT_TRUE(Has(stationTypo.err, "\"station-unit\"")) << stationTypo.err;
}

// ------------------------------------------------- a production station

// A unit's record as the station writes it.
Record UnitRecord(const std::string& uid, std::int64_t timeMs, const std::string& lot, const std::string& result,
                  const std::string& step = "", const std::string& code = "")
{
    // Only "pass" makes the record ok. A unit that failed, had an error or was aborted is not ok,
    // so --failed finds all three kinds.
    Record r = Fixed("", timeMs, 5001, 1001, "station-unit", result == "pass");
    r.uid = uid;
    r.user = "erika";
    r.errorCode = code;
    r.message = result == "pass" ? "Bestanden" : "Grund: " + code;
    Json steps = Json::array({{{"name", "connect"}, {"result", "pass"}, {"ms", 812}}});
    // The lot, the result and the step stand at the top level of the details, where the lot filter
    // and the summary find them. The failure code is not in here; it is in the record's own
    // errorCode.
    r.details = Json{{"recipe", "Vorlo 5 Serie A"},
                     {"recipeSha256", std::string(64, 'a')},
                     {"slot", "Platz 1"},
                     {"lot", lot},
                     {"unit", 1},
                     {"result", result},
                     {"step", step},
                     {"steps", steps},
                     {"firmwareBefore", 53},
                     {"firmwareAfter", 54},
                     {"settings", std::string(32, '0')}}
                    .dump();
    return r;
}

Record StationRecord(const std::string& uid, std::int64_t timeMs, const std::string& lot, const char* op)
{
    Record r = Fixed("", timeMs, 0, 0, op, true);
    r.uid = uid;
    // Starting or stopping a station concerns no single device, so these fields are empty and not
    // 0. Fixed cannot leave them out, hence the resets.
    r.hardwareId.reset();
    r.portId.reset();
    r.firmwareVersion.reset();
    Json d = {{"recipe", "Vorlo 5 Serie A"}, {"recipeSha256", std::string(64, 'a')}, {"lot", lot}, {"slots", 4}};
    // Only a stop carries tallies, here fixed numbers. The summary must not use them: for lot L1
    // it reports three units passed, counted from the unit records, where the stop says one.
    if (std::string(op) == "station-stop") d.update({{"passed", 1}, {"failed", 0}, {"errors", 0}, {"aborted", 0}});
    r.details = d.dump();
    return r;
}

// The history of a production station on top of the empty store: lot L1 with mixed results between
// a start and a stop, lot LSIM from a simulated run, lot L2 with more units than a list shows, and
// two records that only look as if they belonged to L1.
class StationHistory : public HistoryStore {
protected:
    void SetUp() override
    {
        HistoryStore::SetUp();
        // An ASSERT in the base class returns only from that function. Without this line SetUp
        // would go on and open a store that has no location.
        if (HasFatalFailure()) return;
        const std::int64_t t = *ParseUtcDate("2026-03-02");
        std::vector<Record> records = {
            StationRecord("s1", t, "L1", "station-start"),
            // Out of order on purpose: the summary orders, not the store.
            UnitRecord("a1", t + 1, "L1", "fail", "output-test", "wrong-answer"),
            UnitRecord("a2", t + 2, "L1", "pass"),
            UnitRecord("a3", t + 3, "L1", "fail", "calibration", "no-answer"),
            UnitRecord("a4", t + 4, "L1", "fail", "settings", "verification-failed"),
            UnitRecord("a5", t + 5, "L1", "aborted", "firmware", "interrupted"),
            UnitRecord("a6", t + 6, "L1", "pass"),
            UnitRecord("a7", t + 7, "L1", "error", "connect", "no-answer"),
            UnitRecord("a8", t + 8, "L1", "fail", "calibration", "failed"),
            UnitRecord("a9", t + 9, "L1", "fail", "settings", "verification-failed"),
            UnitRecord("a10", t + 10, "L1", "pass"),
            StationRecord("s2", t + 11, "L1", "station-stop"),
        };
        Record simulated = UnitRecord("a11", t + 12, "LSIM", "fail", "connect", "no-answer");
        simulated.simulated = true;
        records.push_back(simulated);
        // Not of the lot, though the text is there: nested, or no JSON at all.
        Record nested = Fixed("x1", t + 13, 5001, 1001, "read", true);
        // The text "lot":"L1" is there, but inside another object. A filter that searched the
        // details as text would count this record and the next one; only a top-level key of valid
        // JSON may match.
        nested.details = R"({"previous":{"lot":"L1"}})";
        Record broken = Fixed("x2", t + 14, 5001, 1001, "read", true);
        broken.details = "L1";
        records.push_back(nested);
        records.push_back(broken);
        // More units than a list shows by default: the summary counts them all.
        for (int i = 0; i < 55; ++i) records.push_back(UnitRecord("b" + std::to_string(i), t + 100 + i, "L2", "pass"));
        // The 55 passed units lie at 100 to 154 ms and these last two at 5 seconds. The gap lets a
        // test cut them off with --until one second after midnight.
        records.push_back(UnitRecord("b55", t + 5000, "L2", "fail", "final-read", "wrong-answer"));
        records.push_back(UnitRecord("b56", t + 5001, "L2", "error", "connect", "no-answer"));
        // Add counts the records that were new, so equality also shows that no two records of the
        // fixture have the same uid.
        ASSERT_EQ(Open()->Add(records), records.size());
    }
};

TEST_P(StationHistory, lotFilter_selectsTheLotsRecordsWithTheOtherFilters)
{
    struct LotCase {
        std::vector<std::string> args;
        std::size_t count;
        std::string newest;
    };
    // L1 has 12 records, ten units plus start and stop, and seven of them failed. L2 has 57, of
    // which a list without --all shows the newest 50. Lot names are case-sensitive, so "l1" finds
    // nothing, and the units' operator is "erika", so "tech" finds none of them.
    const std::vector<LotCase> cases = {
        {{"--lot", "L1", "--all"}, 12, "s2"},
        // A lot names its units exactly: those of a simulated run too.
        {{"--lot", "LSIM"}, 1, "a11"},
        {{"--lot", "L1", "--operation", "station-start"}, 1, "s1"},
        {{"--lot", "L1", "--failed", "--all"}, 7, "a9"},
        {{"--lot", "L2"}, 50, "b56"},
        {{"--lot", "L2", "--all"}, 57, "b56"},
        {{"--lot", "L2", "--failed", "--since", "2026-03-02"}, 2, "b56"},
        {{"--lot", "L2", "--operator", "tech"}, 0, ""},
        {{"--lot", "l1"}, 0, ""},
        {{"--lot", "L3"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"history", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Json document = Json::parse(run.out);
        ASSERT_EQ(document["records"].size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(document["records"][0]["uid"], c.newest);
        }
    }

    // A failed unit's line names the code and the reason.
    const auto table = Lines(Cli({"history", "--lot", "L1", "--operation", "station-unit", "--failed"}).out);
    // The heading and the seven units of L1 that did not pass. Row 1 is a9, the newest of them,
    // which failed at the settings.
    ASSERT_EQ(table.size(), 8u);
    EXPECT_TRUE(Has(table[1], "station-unit")) << table[1];
    EXPECT_TRUE(Has(table[1], "Fehler (verification-failed): Grund: verification-failed")) << table[1];
}

TEST_P(StationHistory, summary_countsUnitsAndOrdersFailuresByCountStepAndCode)
{
    struct SummaryCase {
        std::vector<std::string> args;
        Json summary;
    };
    // The highest count comes first. Equal counts follow the order in which a unit goes through
    // the steps, not the alphabet: firmware stands before calibration. Within one step the codes
    // are alphabetical, so "failed" comes before "no-answer".
    const Json l1Failures = Json::parse(R"([
        {"step": "settings", "code": "verification-failed", "count": 2},
        {"step": "connect", "code": "no-answer", "count": 1},
        {"step": "firmware", "code": "interrupted", "count": 1},
        {"step": "calibration", "code": "failed", "count": 1},
        {"step": "calibration", "code": "no-answer", "count": 1},
        {"step": "output-test", "code": "wrong-answer", "count": 1}])");
    // The yield is passed / (passed + failed), in percent to one decimal; errors and aborted units
    // are left out. L1 gives 3 / 8 = 37.5, L2 gives 55 / 56 = 98.2, and both together 58 / 64 =
    // 90.6. Without a lot the simulated unit is not counted, hence 67 units. With nothing to
    // divide by, as for L3, the yield is null and not 0.
    const std::vector<SummaryCase> cases = {
        {{"--lot", "L1"},
         {{"lot", "L1"}, {"units", 10}, {"passed", 3}, {"failed", 5}, {"errors", 1}, {"aborted", 1}, {"yield", 37.5},
          {"failures", l1Failures}}},
        // A lot names its units exactly: those of a simulated run too.
        {{"--lot", "LSIM"},
         {{"lot", "LSIM"}, {"units", 1}, {"passed", 0}, {"failed", 1}, {"errors", 0}, {"aborted", 0}, {"yield", 0.0},
          {"failures", Json::parse(R"([{"step": "connect", "code": "no-answer", "count": 1}])")}}},
        {{"--lot", "L2"},
         {{"lot", "L2"}, {"units", 57}, {"passed", 55}, {"failed", 1}, {"errors", 1}, {"aborted", 0}, {"yield", 98.2},
          {"failures", Json::parse(R"([
            {"step": "connect", "code": "no-answer", "count": 1},
            {"step": "final-read", "code": "wrong-answer", "count": 1}])")}}},
        {{},
         {{"lot", nullptr}, {"units", 67}, {"passed", 58}, {"failed", 6}, {"errors", 2}, {"aborted", 1},
          {"yield", 90.6},
          {"failures", Json::parse(R"([
            {"step": "connect", "code": "no-answer", "count": 2},
            {"step": "settings", "code": "verification-failed", "count": 2},
            {"step": "firmware", "code": "interrupted", "count": 1},
            {"step": "calibration", "code": "failed", "count": 1},
            {"step": "calibration", "code": "no-answer", "count": 1},
            {"step": "output-test", "code": "wrong-answer", "count": 1},
            {"step": "final-read", "code": "wrong-answer", "count": 1}])")}}},
        {{"--lot", "L2", "--failed"},
         {{"lot", "L2"}, {"units", 2}, {"passed", 0}, {"failed", 1}, {"errors", 1}, {"aborted", 0}, {"yield", 0.0},
          {"failures", Json::parse(R"([
            {"step": "connect", "code": "no-answer", "count": 1},
            {"step": "final-read", "code": "wrong-answer", "count": 1}])")}}},
        {{"--lot", "L2", "--until", "2026-03-02T00:00:01", "--operation", "station-unit"},
         {{"lot", "L2"}, {"units", 55}, {"passed", 55}, {"failed", 0}, {"errors", 0}, {"aborted", 0}, {"yield", 100.0},
          {"failures", Json::array()}}},
        {{"--lot", "L3"},
         {{"lot", "L3"}, {"units", 0}, {"passed", 0}, {"failed", 0}, {"errors", 0}, {"aborted", 0}, {"yield", nullptr},
          {"failures", Json::array()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"history", "--summary", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Plain nlohmann::json sorts its keys. The ordered kind keeps them as printed, which the
        // check of the first key and the list of keys below depend on.
        const auto document = nlohmann::ordered_json::parse(run.out);
        EXPECT_EQ(document.begin().key(), "ok");
        EXPECT_EQ(document["ok"], true);
        EXPECT_EQ(document["exitStatus"], 0);
        const auto& summary = document["summary"];
        // No unit of these lots is a retest: first pass and final yield are the yield.
        Json expected = c.summary;
        expected["retests"] = 0;
        expected["firstPassYield"] = c.summary["yield"];
        expected["finalYield"] = c.summary["yield"];
        // Converted to the sorting kind, so this compares the values whatever their order. The
        // order of the keys is part of the output too and is checked on its own below.
        EXPECT_EQ(Json(summary), expected) << summary.dump();
        std::vector<std::string> keys;
        for (const auto& [key, value] : summary.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"lot", "units", "passed", "failed", "errors", "aborted", "yield",
                                                  "failures", "retests", "firstPassYield", "finalYield"}));
    }

    const auto text = Cli({"history", "--lot", "L1", "--summary"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The failures come in the same order as in the JSON, with the columns as wide as their
    // longest entry. German output writes the decimal with a comma.
    EXPECT_EQ(Lines(text.out), (std::vector<std::string>{
                                   "Los:            L1",
                                   "Einheiten:      10",
                                   "Bestanden:      3",
                                   "Fehler:         5",
                                   "Störungen:      1",
                                   "Abgebrochen:    1",
                                   "Ausbeute:       37,5 %",
                                   "Nachprüfungen:  0",
                                   "Erstausbeute:   37,5 %",
                                   "Endausbeute:    37,5 %",
                                   "Ausfälle nach Schritt und Code:",
                                   "  2  settings     verification-failed",
                                   "  1  connect      no-answer",
                                   "  1  firmware     interrupted",
                                   "  1  calibration  failed",
                                   "  1  calibration  no-answer",
                                   "  1  output-test  wrong-answer",
                               }))
        << text.out;
    const auto none = Lines(Cli({"history", "--lot", "L3", "--summary"}).out);
    // Ten lines of figures and one for the failures, which is closed with a dash when there are
    // none. A yield that is null in JSON is a dash here as well.
    ASSERT_EQ(none.size(), 11u);
    EXPECT_EQ(none[6], "Ausbeute:       –");
    EXPECT_EQ(none[8], "Erstausbeute:   –");
    EXPECT_EQ(none[10], "Ausfälle nach Schritt und Code: –");
    const auto english = Cli({"--lang", "en", "history", "--lot", "L1", "--summary"});
    EXPECT_TRUE(Has(english.out, "Yield:")) << english.out;
    EXPECT_TRUE(Has(english.out, "37.5 %")) << english.out;
    EXPECT_TRUE(Has(english.out, "Errors:")) << english.out;
}

// First pass and final: a label ties a retest to its first test; a retest
// without one stands for one failed unit tested again.
TEST_P(StationHistory, firstPassAndFinalYield_retestsTiedByLabel_andTheFixtureCountsInTheStore)
{
    const std::int64_t t = *ParseUtcDate("2026-04-01");
    // Builds a unit of lot R1 and adds the two keys that matter for retests. An empty label is
    // left out of the details altogether, so the record is like that of a unit tested without one.
    const auto unit = [&](const char* uid, int at, const char* result, const char* label, bool retest) {
        Record r = UnitRecord(uid, t + at, "R1", result, result == std::string("pass") ? "" : "connect",
                              result == std::string("pass") ? "" : "no-answer");
        Json d = Json::parse(r.details);
        d["retest"] = retest;
        if (*label) d["label"] = label;
        r.details = d.dump();
        return r;
    };
    // X fails and passes on its retest; Z fails both times and so stays failed to the end. r5 has
    // no label and can only stand for r4, the one failed unit without one.
    const std::vector<Record> records = {
        unit("r1", 1, "fail", "X", false), unit("r2", 2, "pass", "Y", false), unit("r3", 3, "pass", "X", true),
        unit("r4", 4, "fail", "", false),  unit("r5", 5, "pass", "", true),   unit("r6", 6, "pass", "", false),
        unit("r7", 7, "fail", "Z", false), unit("r8", 8, "fail", "Z", true),
    };
    ASSERT_EQ(Open()->Add(records), records.size());
    const auto run = Cli({"--json", "history", "--lot", "R1", "--summary"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json summary = Json::parse(run.out)["summary"];
    EXPECT_EQ(summary["yield"], 50.0);         // 4 of 8 tests
    EXPECT_EQ(summary["retests"], 3);
    EXPECT_EQ(summary["firstPassYield"], 40.0); // Y and r6 of X, Y, Z, r4, r6
    EXPECT_EQ(summary["finalYield"], 80.0);     // X and Y at the end, r4 by r5's retest, r6
    const auto english = Cli({"--lang", "en", "history", "--lot", "R1", "--summary"});
    EXPECT_TRUE(Has(english.out, "First-pass yield:  40.0 %")) << english.out;
    EXPECT_TRUE(Has(english.out, "Final yield:       80.0 %")) << english.out;

    auto store = Open();
    // Cycles are counted per station and port together: "st" has two on port 7 and one on port 8,
    // and port 7 of "other" is a fixture of its own.
    for (const auto& [station, port] : {std::pair{"st", 7u}, std::pair{"st", 7u}, std::pair{"st", 8u}, std::pair{"other", 7u}})
        store->AddFixtureCycle(station, port);
    auto st = store->Fixtures("st");
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].portId, 7u);
    EXPECT_EQ(st[0].cycles, 2);
    // Empty until the first service, so a fixture never serviced can be told from one serviced at
    // some time.
    EXPECT_FALSE(st[0].servicedMs);
    EXPECT_EQ(st[1].cycles, 1);
    // An empty station name asks for the fixtures of all stations: two of "st" and one of "other".
    EXPECT_EQ(store->Fixtures("").size(), 3u);
    // Service sets the count back to 0, so the cycle added next makes it 1, not 3. The time and
    // the name stay with the fixture, and port 7 of the other station keeps its own count.
    store->MarkFixtureServiced("st", 7, t, "anna");
    store->AddFixtureCycle("st", 7);
    st = store->Fixtures("st");
    EXPECT_EQ(st[0].cycles, 1);
    EXPECT_EQ(st[0].servicedMs, t);
    EXPECT_EQ(st[0].servicedBy, "anna");
    EXPECT_EQ(store->Fixtures("other")[0].cycles, 1);
}

// The strings are what SetUp compares the parameter with. A fixture derived from HistoryStore does
// not take over its values, so StationHistory needs its own line; without it none of its tests
// would run.
INSTANTIATE_TEST_SUITE_P(Stores, HistoryStore, ::testing::Values("sqlite", "postgres"));
INSTANTIATE_TEST_SUITE_P(Stores, StationHistory, ::testing::Values("sqlite", "postgres"));

// --------------------------------------------- a store that is not there

class SharedStoreAway : public ::testing::Test {
protected:
    // A new database and a station folder of its own for each test, so a backlog left by one test
    // cannot be sent by another. A server that failed to start ends the test here.
    void SetUp() override
    {
        ASSERT_TRUE(Cluster().error().empty()) << Cluster().error();
        url = Cluster().NewDatabase();
        setenv("XDG_DATA_HOME", dir.Path("station1").c_str(), 1);
        unsetenv(kHistoryEnvVariable);
    }
    // The server is shared with other tests. A failed ASSERT can leave a test between Stop and
    // Start, so it is started here whatever happened. After a normal run this is a second Start on
    // a server already running.
    void TearDown() override { Cluster().Start(); }

    TempDir dir;
    std::string url;
};

TEST_F(SharedStoreAway, operationsGoOnAndTheBacklogArrivesOnce)
{
    const std::vector<std::string> read = {"--sim", "--virtual-time", "--history", url, "read"};
    // The same command without any history, as the measure for the output. With the simulator and
    // the virtual clock the two runs can be compared word for word.
    const auto unrecorded = Vorlo({"--sim", "--virtual-time", "--history", "off", "read"});
    Cluster().Stop();
    const auto first = Vorlo(read);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, unrecorded.out); // the result is the same, word for word
    int warnings = 0;
    for (const auto& l : Lines(first.err)) warnings += Has(l, "nicht erreichbar") ? 1 : 0;
    // One warning for the whole run, however often the store was tried.
    EXPECT_EQ(warnings, 1);
    ASSERT_EQ(Vorlo({"--sim=" VORLO_SCENARIO_DIR "/production-line.json", "--virtual-time", "--history", url,
                     "--port", "all", "identify"})
                  .status,
              1); // one device of the line is silent; the history changes none of that
    // A second station holding a copy of the same backlog.
    std::filesystem::copy(dir.Path("station1"), dir.Path("station2"), std::filesystem::copy_options::recursive);

    Cluster().Start();
    // The first run after the server is back sends the nine records the station held, one read and
    // eight identify, and then adds its own.
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "--history", url, "identify"}).status, 0);
    // From here on the runs act as the second station, whose folder holds the copied backlog.
    setenv("XDG_DATA_HOME", dir.Path("station2").c_str(), 1);
    // A command that only lists records delivers a waiting backlog as well. The uids are already
    // in the store, so all nine are reported as known and none as sent.
    const auto second = Vorlo({"--history", url, "history", "--json", "--include-simulated"});
    ASSERT_EQ(second.status, 0) << second.err;
    // The copy was delivered by the first station: nothing of it is new.
    EXPECT_TRUE(Has(second.err, "Verlauf: 9 zurückgehaltene Einträge waren schon in ")) << second.err;
    EXPECT_FALSE(Has(second.err, "gesendet")) << second.err;
    BacklogReport report;
    report.sent = 1;
    report.alreadyStored = 1;
    EXPECT_EQ(BacklogLines(report, "S"), (std::vector<std::string>{"Verlauf: 1 zurückgehaltener Eintrag gesendet",
                                                                    "Verlauf: 1 zurückgehaltener Eintrag war schon in S"}));

    std::string error;
    const auto records = OpenStore(ParseStoreLocation(url, error))->Query({});
    std::multiset<std::string> uids;
    std::map<std::string, int> operations;
    for (const auto& r : records) {
        uids.insert(r.uid);
        ++operations[r.operation];
    }
    for (const auto& u : uids) EXPECT_EQ(uids.count(u), 1u);
    EXPECT_EQ(operations["read"], 1);
    EXPECT_EQ(operations["identify"], 9); // eight adapters while away, one after
    // The list shows ten records: the one read and the nine identify. The second station's copies
    // have added nothing to them.
    EXPECT_EQ(Json::parse(second.out)["records"].size(), records.size());
}

// Runs killed with kill -9 while they send a large backlog: whatever they
// got out is not sent again, whatever they did not goes with a later run.
TEST_F(SharedStoreAway, backlogSentByRunsKilledHalfWay_arrivesOnceEach)
{
    std::set<std::string> kept;
    {
        // The folder of this new station does not exist yet, hence the mode that creates it. The
        // block around this closes the file before other processes open it.
        auto station = OpenLocalStore(DefaultHistoryFile(), nullptr, SqliteStore::Mode::WriteCreatingFolder);
        std::vector<Record> batch;
        for (int i = 0; i < 4000; ++i) {
            Record r;
            r.uid = "kept-" + std::to_string(i);
            r.timeMs = 1700000000000 + i;
            r.station = "station1";
            r.program = "vorlo";
            r.operation = "read";
            r.ok = true;
            r.details = R"({"settingsRead":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]})";
            kept.insert(r.uid);
            batch.push_back(std::move(r));
        }
        station->AddToBacklog(batch);
    }
    // Four different delays, so that the kill falls at different points of the sending. Nothing is
    // asserted about how far a run gets; only the state at the end counts.
    for (const int afterMs : {100, 200, 300, 450}) {
        Child child = Spawn({VORLO_CLI, "--history", url, "--sim", "--virtual-time", "read"}, true);
        // usleep takes microseconds, so the milliseconds are multiplied by 1000.
        usleep(static_cast<useconds_t>(afterMs) * 1000);
        kill(child.pid, SIGKILL);
        Wait(child.pid);
        std::fclose(child.out);
    }
    // Each run sends for a while, then leaves the rest to the next.
    for (int run = 0; run < 20 && !OpenLocalStore(DefaultHistoryFile())->Backlog(1).empty(); ++run)
        ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "--history", url, "read"}).status, 0);
    // Asking for one record is enough to learn whether any is left. If the 20 runs were not
    // enough, the test fails here and not with a puzzling count below.
    EXPECT_TRUE(OpenLocalStore(DefaultHistoryFile())->Backlog(1).empty());

    std::string error;
    std::multiset<std::string> uids;
    // Each hands over one record at a time, so thousands of them need not be held in memory
    // together.
    OpenStore(ParseStoreLocation(url, error))->Each({}, [&](const Record& r) { uids.insert(r.uid); });
    for (const auto& u : uids) EXPECT_EQ(uids.count(u), 1u) << u;
    // The total is not compared with 4000, since the runs have added read records of their own.
    // With every uid known to be unique, a sum equal to kept.size() means that each kept record
    // arrived exactly once.
    std::size_t arrived = 0;
    for (const auto& u : kept) arrived += uids.count(u);
    EXPECT_EQ(arrived, kept.size());
}

TEST_F(SharedStoreAway, wrongLoginCostsOneWarningNotTheOperation)
{
    // Keeps the server and login part of the address and replaces what follows the last slash. The
    // server answers but has no such database, which is a different case from a server that is
    // down.
    const std::string refused = url.substr(0, url.rfind('/')) + "/no_such_database";
    const auto run = Vorlo({"--sim", "--virtual-time", "--history", refused, "identify"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.err, "no_such_database")) << run.err;
}

// The server's own warnings are no line of the program's: libpq would print
// them to standard error between the program's lines.
TEST_F(SharedStoreAway, theServersWarnings_neverReachStandardError)
{
    std::string error;
    OpenStore(ParseStoreLocation(url, error)); // the schema
    // Sql returns the error text, empty on success. The function warns on each insert and then
    // returns NEW, so the row still goes in; returning nothing would drop it without a word.
    ASSERT_EQ(Cluster().Sql(url, "CREATE FUNCTION loud() RETURNS trigger AS $$ BEGIN "
                                 "RAISE WARNING 'terminating connection because of crash of another server process'; "
                                 "RETURN NEW; END $$ LANGUAGE plpgsql"),
              "");
    ASSERT_EQ(Cluster().Sql(url, "CREATE TRIGGER loud BEFORE INSERT ON records FOR EACH ROW EXECUTE FUNCTION loud()"),
              "");
    const std::string captured = dir.Path("stderr.txt");
    // What is still in the buffer belongs to the time before the redirection and must go to the
    // old place, not into the captured file.
    std::fflush(stderr);
    // run.err holds only what the program writes to its own error stream. A library writes to
    // descriptor 2 directly, so that descriptor is pointed at a file for the length of the run,
    // and this copy brings it back.
    const int saved = dup(2);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    const auto run = Vorlo({"--sim", "--virtual-time", "--history", url, "identify"});
    // Flushed again before the descriptor is put back; text still in the buffer would otherwise
    // miss the file and the check would overlook it.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(Has(run.err, "WARNING")) << run.err;
    std::ifstream in(captured);
    const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(raw, "");
    // The record went in all the same.
    EXPECT_EQ(OpenStore(ParseStoreLocation(url, error))->Query({}).size(), 1u);
}

// ------------------------------------------------ a station file gone bad

TEST(LocalFile, unusableFile_isLeftAsItIsAndANewOneStartsBeside)
{
    TempDir dir;
    struct BadFile {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const std::vector<BadFile> cases = {
        {"not a database", [](const std::string& p) { std::ofstream(p) << "Messwerte vom Montag\n"; }},
        {"newer schema",
         [](const std::string& p) {
             {
                 // The store makes a proper file and is closed at the end of this block, before
                 // the version is changed through a second connection.
                 auto s = OpenLocalStore(p);
             }
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             // A version far above the one just written stands for a file made by a later program,
             // with a schema this one cannot know.
             sqlite3_exec(db, "UPDATE history_schema SET version = 99", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(std::string(c.name) + ".sqlite");
        c.make(path);
        const std::string before = dir.Read(std::string(c.name) + ".sqlite");
        const auto run = Vorlo({"--sim", "--virtual-time", "--history", path, "read"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(Has(run.err, path)) << run.err;
        // Byte for byte the same: the file may hold someone's data, so refusing it must leave no
        // trace in it.
        EXPECT_EQ(dir.Read(std::string(c.name) + ".sqlite"), before);
        // The number goes in before the extension: "newer schema.sqlite" gets "newer
        // schema.1.sqlite" beside it, and the record of the run is in there.
        const std::string beside = dir.Path(std::string(c.name) + ".1.sqlite");
        EXPECT_EQ(SqliteStore(beside).Query({}).size(), 1u);
        // Reading goes by the same rule as writing: given the path of the bad file, the command
        // lists the record from the one beside it. Two lines are the heading and that record.
        const auto listed = Vorlo({"--history", path, "history", "--include-simulated"});
        EXPECT_EQ(Lines(listed.out).size(), 2u);
    }
}

} // namespace
