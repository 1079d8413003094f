#pragma once

#include "sim/scenario.h"

#include <string>

// What the simulated devices keep across runs when asked to: each device's
// EEPROM (settings, references, calibration and update counts) and flash, by
// the PortId of its adapter, in a JSON file of their own.
namespace vorlo::sim {

class SimDriver;

// Puts the saved state into the scenario's devices before they are built.
// A missing file is no error (existed is then false: the first save makes
// it). An unreadable or invalid file gives an error that names it.
std::string ApplySimState(const std::string& path, Scenario& scenario, bool& existed);

// Writes the present state of the devices this driver sent bytes to (of every
// device with everyDevice) into the file, keeping the other devices it
// holds: into a new file beside the target, renamed over it, so the file is
// never half-written. everyDevice makes the file from the scenario and does
// nothing when it exists already. Safe to call from several threads.
std::string SaveSimState(const std::string& path, SimDriver& driver, bool everyDevice = false);

} // namespace vorlo::sim
