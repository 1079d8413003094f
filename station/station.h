#pragma once

#include "link/ftdi_driver.h"
#include "station/recipe.h"
#include "station/station_clock.h"
#include "station/station_event.h"
#include "station/tally.h"
#include "station/unit_record.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace vorlo::history {
class Recorder;
} // namespace vorlo::history

namespace vorlo::station {

// Makes a driver of its own for one user of the adapters: the search and
// every slot each talk through their own, as the command line's several
// adapters do.
using DriverMaker = std::function<std::unique_ptr<FtdiDriver>(Clock& clock)>;

struct StationSetup {
    Recipe recipe; // checked (LoadRecipe without problems)
    DriverMaker makeDriver;
    StationClock* clock = nullptr;
    int units = 0;      // stop taking units after this many started (0: no limit); end when they are done
    double forMs = 0.0; // stop taking units after this long (0: no limit)
    RecordContext records;
    history::Recorder* recorder = nullptr; // null: nothing recorded
    // Asked at every turn of the station's loop (on its clock, so virtual
    // time sees it at once): 1 stops taking units, 2 also interrupts the
    // running ones. May be empty.
    std::function<int()> stopLevel;
    // Fixture wear: a fixture's cycles so far, and one more counted for a
    // unit started in it (returns the new count). Either empty, or none
    // returned: cycles are not kept.
    std::function<std::optional<std::int64_t>(std::uint32_t portId)> fixtureCycles;
    std::function<std::optional<std::int64_t>(std::uint32_t portId)> countFixtureCycle;
    // The units started are retests (the operator tests again what failed).
    bool retest = false;
};

struct StationSummary {
    Tally tally;
    bool interrupted = false;  // running units were interrupted
    std::optional<ErrorCode> code; // why the station could not run at all
    std::string message;
    double ms = 0.0;
    // The station ran, but started no unit; why, translated ("kein Adapter
    // gefunden"). A front end ends with a status of its own then: nothing
    // passed, because nothing was tested.
    bool ranNoUnit = false;
    std::string noUnitReason;
};

// A production station: finds the slots, notices units arriving, runs the
// recipe on each once and reports every step as an event.
class Station {
public:
    Station(StationSetup setup, StationListener& listener);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Runs until the end the setup names, or StopTaking; blocks.
    StationSummary Run();
    // Takes no new units; running units finish. From any thread.
    void StopTaking();
    // Running units stop at their next frame and end as aborted.
    void InterruptUnits();
    // The lot and operator of the units that start from now on (a scanner at
    // the station changes them during a shift); a running unit keeps the ones
    // it started with. From any thread.
    void SetLotAndOperator(std::string lot, std::string operatorName);
    // Whether the units that start from now on are retests. From any thread.
    void SetRetest(bool retest);
    // A unit label (a scan): attached to the next unit that starts, labels
    // in the order given. From any thread.
    void AddLabel(std::string label);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace vorlo::station
