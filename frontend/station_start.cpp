/*
 * Provides what a station start needs: the clock, the operator's name, the serial port warning,
 * the sleep block and the drivers. The warning and the sleep block are skipped under the
 * simulator. StationDrivers and its makers hold one shared state, so they use one factory and
 * report into one error text.
 */
#include "frontend/station_start.h"

#include "common/translate.h"
#include "history/store_location.h"
#include "station/serial_grabbers.h"

namespace vorlo::frontend {

std::unique_ptr<station::StationClock> MakeStationClock(bool virtualTime)
{
    if (virtualTime) return std::make_unique<station::SharedVirtualClock>();
    return station::MakeRealStationClock();
}

std::string StationOperator(const std::string& given)
{
    return given.empty() ? history::OperatorName() : given;
}

std::string SerialGrabberWarning(bool simulated)
{
    if (simulated) return {};
    return station::SerialGrabberWarning(station::SerialPortGrabbers());
}

std::unique_ptr<station::KeepAwake> KeepStationAwake(bool simulated, std::string& problem)
{
    // Cleared first, so no earlier text survives a simulated or successful call.
    problem.clear();
    if (simulated) return nullptr;
    auto awake = std::make_unique<station::KeepAwake>(Tr("Produktionsstation läuft"));
    if (!awake->Active()) problem = awake->Problem();
    return awake;
}

struct StationDrivers::Shared {
    explicit Shared(DriverChoice choice) : factory(std::move(choice)) {}
    DriverFactory factory;
    mutable std::mutex lock;
    std::string error;
};

StationDrivers::StationDrivers(DriverChoice choice) : shared_(std::make_shared<Shared>(std::move(choice))) {}

station::DriverMaker StationDrivers::Maker()
{
    // The lambda holds its own share of the state, so a maker still works after its StationDrivers
    // is gone.
    return [shared = shared_](Clock& clock) -> std::unique_ptr<FtdiDriver> {
        DriverResult made = shared->factory.Make(clock);
        if (!made.driver) {
            std::lock_guard guard(shared->lock);
            // A later success does not clear this: it is the last failure, not the last outcome.
            shared->error = made.error;
        }
        return std::move(made.driver);
    };
}

std::string StationDrivers::LastError() const
{
    std::lock_guard guard(shared_->lock);
    return shared_->error;
}

} // namespace vorlo::frontend
