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
    problem.clear();
    if (simulated) return nullptr;
    auto awake = std::make_unique<station::KeepAwake>(Tr("Produktionsstation läuft"));
    if (!awake->Active()) problem = awake->Problem();
    return awake;
}

station::DriverMaker StationDriverMaker(DriverChoice choice, std::function<void(const std::string&)> failed)
{
    return [choice = std::move(choice), failed = std::move(failed)](Clock& clock) -> std::unique_ptr<FtdiDriver> {
        DriverResult made = MakeDriver(choice, clock);
        if (!made.driver && failed) failed(made.error);
        return std::move(made.driver);
    };
}

} // namespace vorlo::frontend
