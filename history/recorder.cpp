#include "history/recorder.h"

#include "common/translate.h"
#include "history/backlog.h"
#include "history/sqlite_store.h"
#include "history/store_factory.h"
#include "history/valid_text.h"

#include <chrono>
#include <exception>

namespace vorlo::history {

namespace {

// A shared store that failed is not asked again for a while: a line of
// devices finishing one after another should not each wait for a time-out.
constexpr auto kSharedRetry = std::chrono::seconds(60);
// How long a run spends sending a backlog before its own record: a large
// one goes out over several runs.
constexpr auto kBacklogBudget = std::chrono::seconds(1);
// How many outcomes are kept for WaitFor: a window records all shift long
// and never asks.
constexpr std::size_t kOutcomesKept = 4096;

enum WarnKind : unsigned {
    kSharedUnreachable = 1,
    kLocalUnusable = 2,
    kLocalFailed = 4,
    kBrokenSkipped = 8,
    kUnexpected = 16,
};

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

void MakeValid(history::Record& r)
{
    for (std::string* text : {&r.uid, &r.station, &r.user, &r.program, &r.version, &r.operation, &r.errorCode,
                              &r.message, &r.details})
        if (!IsValidUtf8(*text)) *text = ValidUtf8(*text);
}

Recorder::Recorder(StoreLocation location, std::string localFile, Warn warn)
    : location_(std::move(location)), localFile_(std::move(localFile)), warn_(std::move(warn))
{
    if (!Enabled()) return;
    for (const auto& line : LocationWarnings(location_))
        if (warn_) warn_(line);
    worker_ = std::thread([this] { Work(); });
}

Recorder::~Recorder()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (lost_ > 1 && warn_)
        warn_(Format(Tr("Verlauf: %d Einträge dieses Laufs sind verloren").c_str(), lost_.load()));
}

std::string Recorder::Record(history::Record record)
{
    if (!Enabled()) return {};
    if (record.uid.empty()) record.uid = NewRecordUid();
    if (record.timeMs == 0) record.timeMs = NowMs();
    if (record.station.empty()) record.station = StationName();
    if (record.user.empty()) record.user = OperatorName();
    MakeValid(record);
    std::string uid = record.uid;
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(record));
    }
    changed_.notify_all();
    return uid;
}

void Recorder::Flush()
{
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return queue_.empty() && !busy_; });
}

Recorder::Outcome Recorder::WaitFor(const std::string& uid)
{
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return done_.count(uid) != 0 || (queue_.empty() && !busy_); });
    const auto it = done_.find(uid);
    return it == done_.end() ? Outcome::Lost : it->second;
}

void Recorder::Work()
{
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return; // stopping, and everything is written
        history::Record next = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        guard.unlock();
        Outcome outcome = Outcome::Lost;
        try {
            outcome = Write(next);
        } catch (const std::exception& e) {
            // Whatever went wrong costs this record, never the program.
            Lost(e.what());
        } catch (...) {
            Lost("?");
        }
        guard.lock();
        done_[next.uid] = outcome;
        doneOrder_.push_back(next.uid);
        if (doneOrder_.size() > kOutcomesKept) {
            done_.erase(doneOrder_.front());
            doneOrder_.pop_front();
        }
        busy_ = false;
        changed_.notify_all();
    }
}

void Recorder::WarnOnce(int kind, const std::string& line)
{
    if ((warned_ & static_cast<unsigned>(kind)) != 0) return;
    warned_ |= static_cast<unsigned>(kind);
    if (warn_) warn_(line);
}

void Recorder::Lost(const std::string& why)
{
    ++lost_;
    WarnOnce(kLocalUnusable, Format(Tr("Verlauf: Eintrag nicht gespeichert und verloren: %s").c_str(), why.c_str()));
}

Recorder::Outcome Recorder::Write(const history::Record& record)
{
    if (location_.kind == StoreLocation::Kind::Sqlite) return KeepLocally(record, false);
    if (ReachShared()) {
        try {
            shared_->Add({record});
            return Outcome::Stored;
        } catch (const RecordRejected& e) {
            return KeepAside(record, e.what());
        } catch (const StoreError& e) {
            // The server went away in the middle of the run, or cannot take
            // records now: they wait for it.
            Unreachable(e.what());
        }
    }
    return KeepLocally(record, true);
}

void Recorder::Unreachable(const std::string& why)
{
    shared_.reset();
    sharedRetry_ = std::chrono::steady_clock::now() + kSharedRetry;
    WarnOnce(kSharedUnreachable,
             Format(Tr("Verlauf: %s nicht erreichbar (%s); Einträge bleiben in %s und werden später gesendet").c_str(),
                    RedactedLocation(location_).c_str(), why.c_str(), localFile_.c_str()));
}

bool Recorder::ReachShared()
{
    if (shared_) return true;
    if (std::chrono::steady_clock::now() < sharedRetry_) return false;
    try {
        shared_ = OpenStore(location_);
    } catch (const StoreError& e) {
        Unreachable(e.what());
        return false;
    }
    if ((warned_ & kSharedUnreachable) != 0) {
        // Back after an outage (the window holds its connection all shift):
        // the next outage is said again.
        warned_ &= ~static_cast<unsigned>(kSharedUnreachable);
        if (warn_)
            warn_(Format(Tr("Verlauf: %s wieder erreichbar; zurückgehaltene Einträge werden gesendet").c_str(),
                         RedactedLocation(location_).c_str()));
    }
    SendBacklog();
    return shared_ != nullptr;
}

void Recorder::SendBacklog()
{
    try {
        const BacklogReport report = SendBacklogChain(localFile_, *shared_, std::chrono::steady_clock::now() + kBacklogBudget);
        for (const auto& line : report.rejected)
            if (warn_) warn_(line);
        for (const auto& why : report.skipped)
            WarnOnce(kLocalFailed, Format(Tr("Verlauf: Rückstand nicht gesendet: %s").c_str(), why.c_str()));
    } catch (const StoreUnreachable& e) {
        Unreachable(e.what());
    } catch (const StoreError& e) {
        // Whatever is left waits for the next run; the record of this one
        // still goes to the shared store.
        WarnOnce(kLocalFailed, Format(Tr("Verlauf: Rückstand nicht gesendet: %s").c_str(), e.what()));
    }
}

bool Recorder::OpenLocal(bool backlog)
{
    if (local_) return true;
    const std::string path = backlog ? localFile_ : location_.target;
    // Only the station's own folder is made; a folder named in a setting
    // that is not there is the setting's mistake.
    const auto mode = path == DefaultHistoryFile() ? SqliteStore::Mode::WriteCreatingFolder : SqliteStore::Mode::Write;
    std::vector<std::string> skipped;
    local_ = OpenLocalStore(path, &skipped, mode);
    if (!skipped.empty())
        WarnOnce(kBrokenSkipped, Format(Tr("Verlauf: %s ist unbrauchbar und bleibt unverändert; weiter in %s").c_str(),
                                        skipped.front().c_str(), local_->Name().c_str()));
    return true;
}

Recorder::Outcome Recorder::KeepLocally(const history::Record& record, bool backlog)
{
    try {
        OpenLocal(backlog);
        if (backlog) local_->AddToBacklog({record});
        else local_->Add({record});
        return backlog ? Outcome::Kept : Outcome::Stored;
    } catch (const StoreError& e) {
        local_.reset();
        Lost(e.what());
        return Outcome::Lost;
    }
}

Recorder::Outcome Recorder::KeepAside(const history::Record& record, const std::string& why)
{
    try {
        OpenLocal(true);
        local_->Quarantine(record);
    } catch (const StoreError& e) {
        local_.reset();
        Lost(why + "; " + e.what());
        return Outcome::Lost;
    }
    if (warn_)
        warn_(Format(Tr("Verlauf: %s hat den Eintrag %s abgelehnt (%s); er liegt in %s (Tabelle quarantine) und "
                        "wird nicht mehr gesendet")
                         .c_str(),
                     RedactedLocation(location_).c_str(), record.uid.c_str(), why.c_str(),
                     local_->Name().c_str()));
    return Outcome::Kept;
}

} // namespace vorlo::history
