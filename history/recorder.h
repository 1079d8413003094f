#pragma once

#include "history/record.h"
#include "history/store_location.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vorlo::history {

class Store;
class SqliteStore;

// Writes the records of one run of a program on a thread of its own, so no
// device exchange ever waits for a store. A store that cannot be reached
// costs the run one warning, never an operation's result: a shared store's
// records then wait in the station's file (the backlog) and go out, each
// once, with the first record of a later run that reaches it.
class Recorder {
public:
    using Warn = std::function<void(const std::string& line)>;

    // localFile keeps the backlog of a shared store (usually
    // DefaultHistoryFile()). warn gets translated lines, at most one per
    // kind of trouble and run, from the recorder's thread.
    Recorder(StoreLocation location, std::string localFile, Warn warn);
    // Waits until every record handed over is written or kept.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool Enabled() const { return location_.kind != StoreLocation::Kind::Off; }
    // Hands the record over and returns at once. Fills uid, station and user
    // when empty.
    void Record(history::Record record);
    // Waits until every record handed over so far is written or kept.
    void Flush();

private:
    void Work();
    void Write(const history::Record& record);
    bool ReachShared();
    void SendBacklog();
    void KeepLocally(const history::Record& record, bool backlog);
    void WarnOnce(int kind, const std::string& line);

    StoreLocation location_;
    std::string localFile_;
    Warn warn_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<history::Record> queue_;
    bool busy_ = false;
    bool stopping_ = false;

    // Only the worker touches these.
    std::unique_ptr<Store> shared_;
    std::unique_ptr<SqliteStore> local_;
    std::chrono::steady_clock::time_point sharedRetry_{};
    bool backlogChecked_ = false;
    unsigned warned_ = 0;

    std::thread worker_;
};

} // namespace vorlo::history
