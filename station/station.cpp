#include "station/station.h"

#include "common/slot_figures.h"
#include "common/translate.h"
#include "history/recorder.h"
#include "link/adapters.h"
#include "station/slot_worker.h"

#include <algorithm>
#include <deque>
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
// Adapters that leave the list within this long of the first are one hub or
// power event when they were all the station had.
constexpr double kHubWindowMs = 1000.0;
// ... or, while no search could read every adapter's port ID, this long.
constexpr double kHubWindowLongestMs = 4000.0;
// While a loss waits for its window the list is read this often, so every
// adapter that went with it is counted from its own moment.
constexpr double kRescanWhileLosingMs = 100.0;
// A slot whose adapter would not open is tried again after this long.
constexpr double kRetryOpenMs = 5000.0;
// What a slot knew of its unit holds for an adapter back within this long;
// after a longer absence the fixture may hold another unit.
constexpr double kRememberMs = 30000.0;

// "Platz 3: 3 Fehler in Folge (no-answer): Kontakte prüfen"
std::string SuspectText(const std::string& slot, const SuspectReason& why)
{
    if (why.kind == SuspectReason::Kind::Run)
        return Format(Tr("%s: %d Fehler in Folge (%s): Kontakte prüfen").c_str(), slot.c_str(), why.run,
                      why.code.empty() ? "-" : why.code.c_str());
    const auto percent = [](std::int64_t tenths) {
        return Format(Tr("%lld,%lld %%").c_str(), static_cast<long long>(tenths / 10),
                      static_cast<long long>(tenths % 10));
    };
    return Format(Tr("%s: Ausbeute %s, die Station %s: Kontakte prüfen").c_str(), slot.c_str(),
                  percent(why.slotYieldTenths).c_str(), percent(why.stationYieldTenths).c_str());
}

} // namespace

struct Station::Impl final : SlotHost {
    Impl(StationSetup s, StationListener& l) : setup(std::move(s)), listener(l) { setup.records.retest = setup.retest; }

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

    // A slot's knowledge of its unit, by port ID: it outlives the slot's
    // thread, which ends with its adapter.
    struct Memory {
        bool finishedUnitIn = false;
        FinishedUnit unit;
        double lostAtMs = -1.0; // when its adapter went, while it is away
    };
    std::map<std::uint32_t, Memory> memory;

    // The adapters that hold an open slot.
    std::set<std::uint32_t> held;
    // Lost slots wait here for the hub window before they are told.
    struct Loss {
        double ms = 0.0;
        std::string message;
    };
    std::map<std::uint32_t, Loss> pendingLosses;
    double firstLossMs = 0.0;
    double lastCompleteSurveyMs = -1.0;
    std::set<std::uint32_t> heldAtFirstLoss;
    // Units whose adapter went with them, told with their adapter's loss.
    struct HeldFinish {
        StationEvent event;
        double heldAtMs = 0.0;
    };
    std::vector<HeldFinish> heldFinishes;
    // The slots of the last hub reset, until they come back: a unit of one
    // of them that ends only now ended by it too.
    std::set<std::uint32_t> hubPorts;
    std::string hubReason;
    std::set<std::uint32_t> lossTold;

    std::set<std::uint32_t> noticed; // adapters said once: not named, or held elsewhere
    bool everListed = false;
    int unopenedSaid = 0; // only the search thread
    bool everNamed = false;
    std::set<std::uint32_t> everAdded; // a slot back after a hub reset is still one

    // Per fixture and for the whole station, counted as units end.
    std::map<std::uint32_t, SlotFigures> figures;
    SlotFigures allFigures;
    std::set<std::uint32_t> suspectTold;
    // Fixture wear; the store is asked outside the station's lock.
    std::mutex wearLock;
    std::set<std::uint32_t> dueTold;
    // Labels waiting for their units, and what each running unit got.
    std::deque<std::string> labels;
    struct Marks {
        std::string label;
        bool retest = false;
    };
    std::map<int, Marks> unitMarks;

    StationClock& Clock() { return *setup.clock; }

    // Every event is stamped as it is told, so the stream stays in time order
    // even for events held back for a while.
    void Tell(StationEvent event)
    {
        event.ms = Clock().NowMs();
        tally.Add(event);
        listener.OnEvent(event);
        if (event.kind == StationEvent::Kind::UnitFinished) JudgeSlot(event);
    }

    // A fixture whose units fail alike, or far more often than the
    // station's, is told once per run.
    void JudgeSlot(const StationEvent& e)
    {
        if (!e.portId || !e.result) return;
        const std::string result = ResultName(*e.result);
        const std::string code = e.code ? std::string(ErrorCodeName(*e.code)) : std::string();
        SlotFigures& f = figures[*e.portId];
        f.Add(result, code);
        allFigures.Add(result, code);
        if (suspectTold.count(*e.portId)) return;
        const auto why = Suspect(f, allFigures.YieldTenths());
        if (!why) return;
        suspectTold.insert(*e.portId);
        StationEvent s;
        s.kind = StationEvent::Kind::SlotSuspect;
        s.slot = e.slot;
        s.portId = e.portId;
        s.message = SuspectText(e.slot, *why);
        Tell(s);
    }

    // The fixture's cycles on its slot's arrival and on each unit started in
    // it; the due event when it reached the recipe's limit, once a run.
    std::optional<StationEvent> Wear(StationEvent& event)
    {
        using K = StationEvent::Kind;
        if (!event.portId || (event.kind != K::SlotAdded && event.kind != K::UnitStarted)) return std::nullopt;
        const std::uint32_t port = *event.portId;
        std::lock_guard<std::mutex> guard(wearLock);
        const auto& count = event.kind == K::UnitStarted ? setup.countFixtureCycle : setup.fixtureCycles;
        if (count) event.cycles = count(port);
        event.cycleLimit = setup.recipe.CycleLimit(port);
        if (!event.cycles || !event.cycleLimit || *event.cycles < *event.cycleLimit || dueTold.count(port))
            return std::nullopt;
        dueTold.insert(port);
        StationEvent due;
        due.kind = K::FixtureDue;
        due.slot = event.slot;
        due.portId = port;
        due.cycles = event.cycles;
        due.cycleLimit = event.cycleLimit;
        due.message = Format(Tr("%s: Wartung fällig, %lld Zyklen erreicht (Grenze %lld)").c_str(), event.slot.c_str(),
                             static_cast<long long>(*event.cycles), static_cast<long long>(*event.cycleLimit));
        return due;
    }

    // The label and retest mark of a unit, on its start and its end.
    void Mark(StationEvent& event)
    {
        using K = StationEvent::Kind;
        if (event.kind != K::UnitStarted && event.kind != K::UnitFinished) return;
        const auto it = unitMarks.find(event.unit);
        if (it == unitMarks.end()) return;
        event.label = it->second.label;
        event.retest = it->second.retest;
        if (event.kind == K::UnitFinished) unitMarks.erase(it);
    }

    void Remember(const StationEvent& event)
    {
        using K = StationEvent::Kind;
        if (!event.portId) return;
        Memory& m = memory[*event.portId];
        switch (event.kind) {
        case K::UnitStarted:
        case K::UnitRemoved: m.finishedUnitIn = false; break;
        case K::UnitFinished:
            m.finishedUnitIn = event.result && *event.result != UnitResult::Aborted;
            m.unit.hardwareId = event.hardwareId;
            m.unit.firmwareVersion = event.firmwareAfter ? event.firmwareAfter : event.firmwareBefore;
            break;
        case K::SlotAdded: m.lostAtMs = -1.0; break;
        default: break;
        }
    }

    void NoteLoss(std::uint32_t portId, double ms, const std::string& message)
    {
        if (!held.count(portId) || pendingLosses.count(portId)) return;
        if (pendingLosses.empty()) {
            firstLossMs = ms;
            heldAtFirstLoss = held;
        }
        pendingLosses[portId] = Loss{ms, message};
        // The search sees at once which other adapters went at this moment.
        changed = true;
    }

    void Emit(StationEvent event) override
    {
        const std::optional<StationEvent> due = Wear(event);
        std::lock_guard<std::mutex> guard(lock);
        const double now = Clock().NowMs();
        using K = StationEvent::Kind;
        Mark(event);
        Remember(event);
        if (event.kind == K::SlotAdded && event.portId) {
            everAdded.insert(*event.portId);
            // It opened: back after a loss, it is opened again at once.
            retryAt.erase(*event.portId);
            held.insert(*event.portId);
            lossTold.erase(*event.portId);
            hubPorts.erase(*event.portId);
        }
        if (event.kind == K::Notice && event.portId && !noticed.insert(*event.portId).second) return;
        if (event.kind == K::SlotRemoved && event.portId && !event.result) {
            NoteLoss(*event.portId, now, event.message);
            return;
        }
        if (event.kind == K::UnitFinished && event.result == UnitResult::Aborted &&
            event.code == ErrorCode::NotConnected && event.portId) {
            if (hubPorts.count(*event.portId)) {
                event.message = hubReason + ": " + event.message;
            } else if (!lossTold.count(*event.portId)) {
                heldFinishes.push_back({event, now});
                changed = true;
                return;
            }
        }
        Tell(event);
        if (due) Tell(*due);
    }

    // Called by the search loop: tells held losses once their window closed.
    void SettleRemovals(bool force)
    {
        std::lock_guard<std::mutex> guard(lock);
        const double now = Clock().NowMs();
        // A unit that ended as gone while its adapter stayed: nothing to wait for.
        for (auto it = heldFinishes.begin(); it != heldFinishes.end();) {
            const std::uint32_t port = *it->event.portId;
            if (!pendingLosses.count(port) && (force || now - it->heldAtMs >= kHubWindowMs)) {
                Tell(it->event);
                it = heldFinishes.erase(it);
            } else {
                ++it;
            }
        }
        if (pendingLosses.empty()) return;
        if (!force && now - firstLossMs < kHubWindowMs) return;
        // Which of the others went too only a full list says; a slot busy
        // with a long exchange may take a while to notice its loss itself.
        if (!force && lastCompleteSurveyMs < firstLossMs && now - firstLossMs < kHubWindowLongestMs) return;
        bool all = pendingLosses.size() >= 2;
        for (const auto id : heldAtFirstLoss) all = all && pendingLosses.count(id) > 0;
        const std::string why = Tr("USB-Hub zurückgesetzt oder Stromausfall");
        std::vector<StationEvent> finishes;
        for (auto it = heldFinishes.begin(); it != heldFinishes.end();) {
            if (pendingLosses.count(*it->event.portId)) {
                finishes.push_back(it->event);
                it = heldFinishes.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& e : finishes) {
            // The reason names the hub and keeps what state the unit was left in.
            if (all) e.message = why + ": " + e.message;
            Tell(e);
        }
        if (all) {
            StationEvent e;
            e.kind = StationEvent::Kind::HubReset;
            e.message = Format(Tr("%s: %d Plätze gleichzeitig verloren").c_str(), why.c_str(),
                               static_cast<int>(pendingLosses.size()));
            Tell(e);
            hubPorts.clear();
            hubReason = why;
        }
        for (const auto& [id, loss] : pendingLosses) {
            if (all) {
                hubPorts.insert(id);
            } else {
                StationEvent e;
                e.kind = StationEvent::Kind::SlotRemoved;
                e.slot = setup.recipe.SlotName(id);
                e.portId = id;
                e.message = loss.message;
                Tell(e);
            }
            memory[id].lostAtMs = loss.ms;
            held.erase(id);
            lossTold.insert(id);
        }
        pendingLosses.clear();
    }

    int TryStartUnit() override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopTaking) return 0;
        if (setup.units > 0 && started >= setup.units) return 0;
        ++started;
        RecordContext& context = unitRecords[started] = setup.records;
        if (!labels.empty()) {
            context.label = std::move(labels.front());
            labels.pop_front();
        }
        unitMarks[started] = Marks{context.label, context.retest};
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
        if (setup.recorder) {
            // The unit is told finished only once its record is stored, kept
            // or said lost: a station killed after the line never leaves a
            // unit shown done without its record.
            const std::string uid =
                setup.recorder->Record(UnitRecord(context, setup.recipe, slot, portId, unit, outcome));
            if (!uid.empty()) setup.recorder->WaitFor(uid);
        }
        std::lock_guard<std::mutex> guard(lock);
        ++finished;
        if (setup.units > 0 && finished >= setup.units) stopTaking = true;
        changed = true;
    }

    std::optional<FinishedUnit> FinishedUnitIn(std::uint32_t portId) override
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = memory.find(portId);
        if (it == memory.end() || !it->second.finishedUnitIn) return std::nullopt;
        return it->second.unit;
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

    void Notice(std::uint32_t portId, const std::string& message)
    {
        StationEvent e;
        e.kind = StationEvent::Kind::Notice;
        e.slot = setup.recipe.SlotName(portId);
        e.portId = portId;
        e.message = message;
        Emit(e);
    }

    void Rescan(FtdiDriver& search)
    {
        const AdapterSurvey survey = SurveyAdapters(search, kNoAdapterLimit);
        const double now = Clock().NowMs();
        std::set<std::uint32_t> present;
        for (const auto& a : survey.adapters) present.insert(a.portId);
        int unexplained = 0; // devices that would not open, and are not ours
        {
            // A slot's loss counts from when its adapter left the list, not
            // from when its slot next looked. The search cannot read the
            // port ID of a device our own slot holds open (libusb), or of
            // one busy with a transfer: as long as such devices are as many
            // as the held slots it does not list, the picture is whole.
            std::lock_guard<std::mutex> guard(lock);
            const auto ours = static_cast<std::size_t>(survey.devices) - static_cast<std::size_t>(survey.foreignChips);
            const std::size_t unidentified = ours > survey.adapters.size() ? ours - survey.adapters.size() : 0;
            std::vector<std::uint32_t> unlisted, unlistedStill;
            for (const auto id : held) {
                if (present.count(id)) continue;
                unlisted.push_back(id);
                if (!pendingLosses.count(id)) unlistedStill.push_back(id);
            }
            if (survey.listStatus == ft::OK) {
                if (unidentified == 0)
                    for (const auto id : unlisted) NoteLoss(id, now, Tr("Adapter entfernt"));
                if (unidentified == 0 || unidentified == unlistedStill.size()) lastCompleteSurveyMs = now;
            }
            std::size_t ownOpen = 0;
            for (const auto& [id, r] : slots) ownOpen += !present.count(id) && !r->done;
            unexplained = std::max(0, survey.unopened - static_cast<int>(ownOpen));
            everListed = everListed || !present.empty();
        }
        if (unexplained > unopenedSaid) {
            // Held by another program (a second station on the same
            // fixtures): the search could not even read which ones.
            unopenedSaid = unexplained;
            StationEvent e;
            e.kind = StationEvent::Kind::Notice;
            e.code = ErrorCode::AdapterBusy;
            e.message = Format(Tr("Adapter, die sich nicht öffnen lassen: %d (von einem anderen Programm belegt?); "
                                  "die Station nimmt sie, sobald sie frei sind")
                                   .c_str(),
                               unexplained);
            Emit(e);
        }
        for (const auto& a : survey.adapters) {
            // Only the recipe's slots, when it names them.
            if (!setup.recipe.slotNames.empty() && !setup.recipe.slotNames.count(a.portId)) {
                Notice(a.portId, Format(Tr("Adapter mit port-ID %lu ist im Rezept nicht unter [slots] genannt und "
                                           "bleibt unbenutzt")
                                            .c_str(),
                                        static_cast<unsigned long>(a.portId)));
                continue;
            }
            bool known = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                everNamed = true;
                known = slots.count(a.portId) > 0 || pendingLosses.count(a.portId) > 0;
                const auto m = memory.find(a.portId);
                if (!known && m != memory.end() && m->second.lostAtMs >= 0 && now - m->second.lostAtMs > kRememberMs)
                    memory.erase(m);
            }
            if (known) continue;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (const auto it = retryAt.find(a.portId); it != retryAt.end() && now < it->second) continue;
                retryAt[a.portId] = now + kRetryOpenMs;
            }
            StartSlot(a.portId);
        }
    }

    // Why nothing was tested, as far as the station can tell.
    std::string NoUnitReason()
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!everListed && unopenedSaid == 0) return Tr("kein Adapter gefunden");
        if (!everListed || (everNamed && everAdded.empty()))
            return Tr("kein Adapter ließ sich öffnen (von einem anderen Programm belegt?)");
        if (!everNamed) return Tr("keiner der Adapter ist im Rezept unter [slots] genannt");
        return Tr("kein Gerät eingesetzt");
    }

    bool Losing()
    {
        std::lock_guard<std::mutex> guard(lock);
        return !pendingLosses.empty();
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
            setup.recorder->Record(StationStartRecord(context, setup.recipe));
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
                nextScan = clock.NowMs() + (Losing() ? kRescanWhileLosingMs : period);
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

        if (started == 0) {
            summary.ranNoUnit = true;
            summary.noUnitReason = NoUnitReason();
        }
        std::lock_guard<std::mutex> guard(lock);
        summary.tally = tally;
        summary.interrupted = interrupt.load();
        summary.ms = clock.NowMs() - startMs;
        StationEvent stopped;
        stopped.kind = StationEvent::Kind::StationStopped;
        stopped.message = setup.recipe.name;
        Tell(stopped);
        if (setup.recorder) setup.recorder->Record(StationStopRecord(setup.records, setup.recipe, static_cast<int>(everAdded.size()), tally));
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

void Station::SetRetest(bool retest)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->setup.records.retest = retest;
}

void Station::AddLabel(std::string label)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->labels.push_back(std::move(label));
}

} // namespace vorlo::station
