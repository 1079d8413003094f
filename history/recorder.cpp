#include "history/recorder.h"

#include "common/translate.h"
#include "history/backlog.h"
#include "history/sqlite_store.h"
#include "history/store_factory.h"

#include <chrono>

namespace vorlo::history {

namespace {

// A shared store that failed is not asked again for a while: a line of
// devices finishing one after another should not each wait for a time-out.
constexpr auto kSharedRetry = std::chrono::seconds(60);

enum WarnKind : unsigned { kSharedUnreachable = 1, kLocalUnusable = 2, kLocalFailed = 4, kBrokenSkipped = 8 };

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

Recorder::Recorder(StoreLocation location, std::string localFile, Warn warn)
    : location_(std::move(location)), localFile_(std::move(localFile)), warn_(std::move(warn))
{
    if (Enabled()) worker_ = std::thread([this] { Work(); });
}

Recorder::~Recorder()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void Recorder::Record(history::Record record)
{
    if (!Enabled()) return;
    if (record.uid.empty()) record.uid = NewRecordUid();
    if (record.timeMs == 0) record.timeMs = NowMs();
    if (record.station.empty()) record.station = StationName();
    if (record.user.empty()) record.user = UserName();
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(record));
    }
    changed_.notify_all();
}

void Recorder::Flush()
{
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return queue_.empty() && !busy_; });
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
        Write(next);
        guard.lock();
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

void Recorder::Write(const history::Record& record)
{
    if (location_.kind == StoreLocation::Kind::Sqlite) {
        KeepLocally(record, false);
        return;
    }
    if (ReachShared()) {
        try {
            shared_->Add({record});
            return;
        } catch (const StoreError& e) {
            // The server went away in the middle of the run.
            shared_.reset();
            sharedRetry_ = std::chrono::steady_clock::now() + kSharedRetry;
            WarnOnce(kSharedUnreachable,
                     Format(Tr("Verlauf: %s nicht erreichbar (%s); Einträge bleiben in %s und werden später gesendet")
                                .c_str(),
                            RedactedLocation(location_).c_str(), e.what(), localFile_.c_str()));
        }
    }
    KeepLocally(record, true);
}

bool Recorder::ReachShared()
{
    if (shared_) return true;
    if (std::chrono::steady_clock::now() < sharedRetry_) return false;
    try {
        shared_ = OpenStore(location_);
    } catch (const StoreError& e) {
        sharedRetry_ = std::chrono::steady_clock::now() + kSharedRetry;
        WarnOnce(kSharedUnreachable,
                 Format(Tr("Verlauf: %s nicht erreichbar (%s); Einträge bleiben in %s und werden später gesendet")
                            .c_str(),
                        RedactedLocation(location_).c_str(), e.what(), localFile_.c_str()));
        return false;
    }
    SendBacklog();
    return shared_ != nullptr;
}

void Recorder::SendBacklog()
{
    try {
        if (!local_) {
            std::vector<std::string> skipped;
            local_ = OpenLocalStore(localFile_, &skipped);
            if (!skipped.empty())
                WarnOnce(kBrokenSkipped, Format(Tr("Verlauf: %s ist unbrauchbar und bleibt unverändert; weiter in %s")
                                                    .c_str(),
                                                skipped.front().c_str(), local_->Name().c_str()));
        }
        history::SendBacklog(*local_, *shared_);
    } catch (const StoreError& e) {
        // Whatever is left waits for the next run; the record of this one
        // still goes to the shared store.
        WarnOnce(kLocalFailed, Format(Tr("Verlauf: Rückstand nicht gesendet: %s").c_str(), e.what()));
    }
}

void Recorder::KeepLocally(const history::Record& record, bool backlog)
{
    try {
        if (!local_) {
            std::vector<std::string> skipped;
            local_ = OpenLocalStore(backlog ? localFile_ : location_.target, &skipped);
            if (!skipped.empty())
                WarnOnce(kBrokenSkipped, Format(Tr("Verlauf: %s ist unbrauchbar und bleibt unverändert; weiter in %s")
                                                    .c_str(),
                                                skipped.front().c_str(), local_->Name().c_str()));
        }
        if (backlog) local_->AddToBacklog({record});
        else local_->Add({record});
    } catch (const StoreError& e) {
        local_.reset();
        WarnOnce(kLocalUnusable,
                 Format(Tr("Verlauf: Eintrag nicht gespeichert: %s").c_str(), e.what()));
    }
}

} // namespace vorlo::history
