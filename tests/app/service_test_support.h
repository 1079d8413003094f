#pragma once

#include "tests/app/app_test_support.h"

#include "sim/sim_driver.h"

#include <QTimer>

#include <string>

namespace vorlo::test {

// One adapter (PortId 1001) whose device holds recognisable settings, with
// extra device keys spliced in.
inline std::string ServiceDevice(const std::string& extra = "")
{
    // The simulated device defaults to hardware 5001, firmware and required version 53.
    return R"({"adapters":[{"chipType":5,"portId":1001,"device":{)"
           R"("settings":[0,1,150,4,8,16,20,40,1,2,3,4,50,3,0,1])" +
           (extra.empty() ? "" : "," + extra) + "}}]}";
}

// A window shown and connected, in service mode. The poll timer's ticks are
// driven by the tests (Timer1Timer) on virtual time, so its real-time
// interval is pushed out of reach.
inline void ConnectServiceWindow(SimWindow& w)
{
    w.form().AdminMode = true;
    w.Show();
    w.form().Timer1->setInterval(3600 * 1000);
    w.form().bbConnectClick();
}

inline sim::SimDevice& DeviceOf(SimWindow& w) { return *static_cast<sim::SimDriver&>(w.driver()).Device(0); }

} // namespace vorlo::test
