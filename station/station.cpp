#include "station/station.h"

#include "common/translate.h"
#include "history/recorder.h"
#include "link/adapters.h"
#include "station/slot_worker.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vorlo::station {

namespace {

// Without events from the system the adapter list is read this often; with
// them it is only the safety net for an event that was missed.
constexpr double kRescanMs = 1000.0;
constexpr double kRescanWithEventsMs = 2000.0;
// Slots lost within this long of each other are one hub or power event.
constexpr double kHubWindowMs = 1000.0;
// A slot whose adapter would not open is tried again after this long.
constexpr double kRetryOpenMs = 5000.0;

} // namespace

struct Station::Impl final : SlotHost {
    Impl(StationSetup s, StationListener& l) : setup(std::move(s)), listener(l) {}

    StationSetup setup;
    StationListener& listener;
    std::mutex lock;
    Tally tally;
    std::atomic<bool> stopTaking{false};
    std::atomic<bool> interrupt{false};
    std::atomic<bool> changed{false};
    int started = 0;
    int finished = 0;

    struct Running {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::map<std::uint32_t, std::unique_ptr<Running>> slots;
    std::map<std::uint32_t, double> retryAt; // adapters that would not open
    // What each running unit's record names, fixed when it started.
    std::map<int, RecordContext> unitRecords;

    // Lost slots wait here for the hub window before they are told.
    std::vector<StationEvent> pendingRemovals;
    std::vector<StationEvent> heldFinishes; // of units whose adapter went with them
    std::set<std::uint32_t> liveAtFirstLoss;
    int everAdded = 0;

    StationClock& Clock() { return *setup.clock; }

    void Tell(StationEvent& event)
    {
        tally.Add(event);
        listener.OnEvent(event);
    }

    void Emit(StationEvent event) override
    {
        std::lock_guard<std::mutex> guard(lock);
        event.ms = Clock().NowMs();
        using K = StationEvent::Kind;
        if (event.kind == K::SlotAdded) ++everAdded;
        if (event.kind == K::SlotRemoved && event.portId && !event.result) {
            if (pendingRemovals.empty()) {
                liveAtFirstLoss.clear();
                for (const auto& [id, r] : slots)
                    if (!r->done) liveAtFirstLoss.insert(id);
            }
            pendingRemovals.push_back(event);
            return;
        }
        if (event.kind == K::UnitFinished && event.result == UnitResult::Aborted &&
            event.code == ErrorCode::NotConnected) {
            heldFinishes.push_back(event);
            return;
        }
        Tell(event);
    }

    // Called by the search loop: tells held losses once their window closed.
    void SettleRemovals(bool force)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (pendingRemovals.empty()) {
            for (auto& e : heldFinishes) Tell(e);
            heldFinishes.clear();
            return;
        }
        const double now = Clock().NowMs();
        if (!force && now - pendingRemovals.front().ms < kHubWindowMs) return;
        std::set<std::uint32_t> lost;
        for (const auto& e : pendingRemovals) lost.insert(*e.portId);
        const bool hub = lost.size() >= 2 && lost == liveAtFirstLoss;
        if (hub) {
            const std::string why = Tr("USB-Hub zurückgesetzt oder Stromausfall");
            for (auto& e : heldFinishes) {
                e.message = why;
                Tell(e);
            }
            StationEvent e;
            e.kind = StationEvent::Kind::HubReset;
            e.ms = pendingRemovals.front().ms;
            e.message = Format(Tr("%s: %d Plätze gleichzeitig verloren").c_str(), why.c_str(),
                               static_cast<int>(lost.size()));
            Tell(e);
        } else {
            for (auto& e : heldFinishes) Tell(e);
            for (auto& e : pendingRemovals) Tell(e);
        }
        heldFinishes.clear();
        pendingRemovals.clear();
    }

    int TryStartUnit() override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopTaking) return 0;
        if (setup.units > 0 && started >= setup.units) return 0;
        ++started;
        unitRecords[started] = setup.records;
        return started;
    }

    void UnitEnded(const std::string& slot, std::uint32_t portId, int unit, const UnitOutcome& outcome) override
    {
        RecordContext context;
        {
            std::lock_guard<std::mutex> guard(lock);
            const auto it = unitRecords.find(unit);
            context = it != unitRecords.end() ? it->second : setup.records;
            if (it != unitRecords.end()) unitRecords.erase(it);
        }
        if (setup.recorder) setup.recorder->Record(UnitRecord(context, setup.recipe, slot, portId, unit, outcome));
        std::lock_guard<std::mutex> guard(lock);
        ++finished;
        if (setup.units > 0 && finished >= setup.units) stopTaking = true;
        changed = true;
    }

    bool Stopping() const override { return stopTaking.load(); }
    bool InterruptingUnits() const override { return interrupt.load(); }
    const std::atomic<bool>& InterruptFlag() const override { return interrupt; }

    bool AllIdle()
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [id, r] : slots)
            if (!r->done) return false;
        return true;
    }

    void StartSlot(std::uint32_t portId)
    {
        auto running = std::make_unique<Running>();
        Running* r = running.get();
        std::unique_ptr<FtdiDriver> driver = setup.makeDriver(Clock());
        if (!driver) return;
        Clock().Join();
        r->thread = std::thread([this, r, portId, d = std::move(driver)]() mutable {
            RunSlot(*this, setup.recipe, std::move(d), Clock(), portId);
            {
                std::lock_guard<std::mutex> guard(lock);
                r->done = true;
            }
            changed = true;
            Clock().Leave();
        });
        std::lock_guard<std::mutex> guard(lock);
        slots[portId] = std::move(running);
    }

    // Slots whose thread ended (their adapter went) make room for the same
    // adapter when it comes back.
    void ReapEnded()
    {
        std::vector<std::unique_ptr<Running>> ended;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto it = slots.begin(); it != slots.end();) {
                if (it->second->done) {
                    ended.push_back(std::move(it->second));
                    it = slots.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& r : ended)
            if (r->thread.joinable()) r->thread.join();
    }

    void Rescan(FtdiDriver& search)
    {
        const AdapterSurvey survey = SurveyAdapters(search, kNoAdapterLimit);
        const double now = Clock().NowMs();
        for (const auto& a : survey.adapters) {
            bool known = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                known = slots.count(a.portId) > 0;
            }
            if (known) continue;
            if (const auto it = retryAt.find(a.portId); it != retryAt.end() && now < it->second) continue;
            // Only the recipe's slots, when it names them.
            if (!setup.recipe.slots.empty() && !setup.recipe.slots.count(a.portId)) continue;
            retryAt[a.portId] = now + kRetryOpenMs;
            StartSlot(a.portId);
        }
    }

    bool EndReached(double startMs)
    {
        if (setup.forMs > 0 && Clock().NowMs() - startMs >= setup.forMs) stopTaking = true;
        return stopTaking.load();
    }

    StationSummary RunStation()
    {
        StationSummary summary;
        StationClock& clock = Clock();
        clock.Join();
        const double startMs = clock.NowMs();
        std::unique_ptr<FtdiDriver> search = setup.makeDriver(clock);
        if (!search) {
            clock.Leave();
            summary.code = ErrorCode::NoAdapter;
            summary.message = Tr("der Treiber für die Adapter ließ sich nicht laden");
            return summary;
        }
        const bool events = search->WatchDeviceChanges([this] { changed = true; });
        if (setup.recorder) {
            RecordContext context;
            {
                std::lock_guard<std::mutex> guard(lock);
                context = setup.records;
            }
            setup.recorder->Record(StationRecord(context, setup.recipe, true, 0, nullptr, true));
        }
        {
            StationEvent e;
            e.kind = StationEvent::Kind::StationStarted;
            e.message = setup.recipe.name;
            e.recipeSha256 = setup.recipe.sha256;
            Emit(e);
        }

        const double period = events ? kRescanWithEventsMs : kRescanMs;
        double nextScan = clock.NowMs();
        for (;;) {
            if (setup.stopLevel) {
                const int level = setup.stopLevel();
                if (level >= 1) stopTaking = true;
                if (level >= 2) interrupt = true;
            }
            ReapEnded();
            if (!EndReached(startMs) && (clock.NowMs() >= nextScan || changed.exchange(false))) {
                Rescan(*search);
                nextScan = clock.NowMs() + period;
            }
            SettleRemovals(false);
            if (stopTaking && AllIdle()) break;
            // Short steps while losses wait for their window, a unit may end
            // or an event may come; the clock's time is cheap either way.
            clock.SleepMs(100.0);
        }
        search->WatchDeviceChanges({});
        SettleRemovals(true);
        clock.Leave();
        ReapEnded();

        std::lock_guard<std::mutex> guard(lock);
        summary.tally = tally;
        summary.interrupted = interrupt.load();
        summary.ms = clock.NowMs() - startMs;
        StationEvent stopped;
        stopped.kind = StationEvent::Kind::StationStopped;
        stopped.ms = clock.NowMs();
        stopped.message = setup.recipe.name;
        Tell(stopped);
        if (setup.recorder)
            setup.recorder->Record(StationRecord(setup.records, setup.recipe, false, everAdded, &tally, true));
        return summary;
    }
};

Station::Station(StationSetup setup, StationListener& listener)
    : impl_(std::make_unique<Impl>(std::move(setup), listener))
{
}

Station::~Station() = default;

StationSummary Station::Run() { return impl_->RunStation(); }

void Station::StopTaking() { impl_->stopTaking = true; }

void Station::InterruptUnits()
{
    impl_->stopTaking = true;
    impl_->interrupt = true;
}

void Station::SetLotAndOperator(std::string lot, std::string operatorName)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->setup.records.lot = std::move(lot);
    impl_->setup.records.operatorName = std::move(operatorName);
}

} // namespace vorlo::station
