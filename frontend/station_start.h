#pragma once

#include "frontend/driver_factory.h"
#include "station/keep_awake.h"
#include "station/station.h"
#include "station/station_clock.h"

#include <memory>
#include <mutex>
#include <string>

namespace vorlo::frontend {

// What both programs do when they start a station, said once.

// The one timeline every slot shares: virtual (a day in seconds) or real.
std::unique_ptr<station::StationClock> MakeStationClock(bool virtualTime);

// Whom the records name: the operator given, else VORLO_OPERATOR, else the
// account's name.
std::string StationOperator(const std::string& given);

// A program that grabs serial ports (ModemManager, brltty) pokes at real
// adapters; the simulator has none to poke at. Empty when nothing is said.
std::string SerialGrabberWarning(bool simulated);

// Keeps the machine from sleeping while a real station runs (null under the
// simulator); problem says why it could not, where it could not.
std::unique_ptr<station::KeepAwake> KeepStationAwake(bool simulated, std::string& problem);

// A driver of its own for each user of the adapters (the search and every
// slot), all from one reading of the scenario. The slots make theirs on
// their own threads: the reason the last one could not be made is kept
// under a lock.
class StationDrivers {
public:
    explicit StationDrivers(DriverChoice choice);
    station::DriverMaker Maker();
    std::string LastError() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace vorlo::frontend
