#pragma once

#include "history/record.h"
#include "history/store_location.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vorlo::history {

class Store;
class SqliteStore;

// Replaces whatever is no UTF-8 in the record's texts (see ValidUtf8): every
// store takes it then.
void MakeValid(history::Record& record);

// Writes the records of one run of a program on a thread of its own, so no
// device exchange ever waits for a store. A store that cannot be reached
// costs the run one warning, never an operation's result: a shared store's
// records then wait in the station's file (the backlog) and go out, each
// once, with the first record of a later run that reaches it.
class Recorder {
public:
    using Warn = std::function<void(const std::string& line)>;

    // What became of a record: in the store named; kept in the station's
    // file to be sent later (or put aside there, refused); lost.
    enum class Outcome { Stored, Kept, Lost };

    // localFile keeps the backlog of a shared store (usually
    // DefaultHistoryFile()). warn gets translated lines, at most one per
    // kind of trouble and run, from the recorder's thread.
    Recorder(StoreLocation location, std::string localFile, Warn warn);
    // Waits until every record handed over is written or kept.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool Enabled() const { return location_.kind != StoreLocation::Kind::Off; }
    // Hands the record over and returns at once with its uid. Fills uid,
    // station and user when empty.
    std::string Record(history::Record record);
    // Waits until every record handed over so far is written or kept.
    void Flush();
    // Waits until the record with this uid is written, kept or lost.
    Outcome WaitFor(const std::string& uid);
    // How many records of this run are lost so far. From any thread.
    int LostCount() const { return lost_.load(); }

private:
    void Work();
    Outcome Write(const history::Record& record);
    bool ReachShared();
    void SendBacklog();
    void Unreachable(const std::string& why);
    Outcome KeepLocally(const history::Record& record, bool backlog);
    Outcome KeepAside(const history::Record& record, const std::string& why);
    bool OpenLocal(bool backlog);
    void Lost(const std::string& why);
    void WarnOnce(int kind, const std::string& line);

    StoreLocation location_;
    std::string localFile_;
    Warn warn_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<history::Record> queue_;
    std::map<std::string, Outcome> done_; // of the records someone may still wait for
    std::deque<std::string> doneOrder_;
    bool busy_ = false;
    bool stopping_ = false;

    // Only the worker touches these.
    std::unique_ptr<Store> shared_;
    std::unique_ptr<SqliteStore> local_;
    std::chrono::steady_clock::time_point sharedRetry_{};
    unsigned warned_ = 0;
    std::atomic<int> lost_{0}; // read by LostCount from any thread

    std::thread worker_;
};

} // namespace vorlo::history
