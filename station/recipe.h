#pragma once

#include "common/error_code.h"
#include "settings/settings_block.h"
#include "station/measurement.h"
#include "station/pinned_firmware.h"
#include "station/step.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::station {

// What a line runs on every unit, read from an INI file (UTF-8; paths
// relative to the recipe's folder).
struct Recipe {
    std::string path;   // as given
    std::string sha256; // of the recipe file's bytes
    std::string name;
    std::vector<std::uint16_t> hardwareIds; // the unit must report one of them

    struct Firmware {
        std::string file; // resolved
        std::string sha256;
        int version = 0; // as the device reports it: 54 for 5.4
        int blocks = 0;  // what a flash sends
        // The bytes of the file as sha256 was checked on: what every unit
        // is flashed with.
        std::shared_ptr<PinnedFirmware> pinned;
    };
    std::optional<Firmware> firmware;

    struct Settings {
        std::string file; // resolved
        SettingsBlock block{}; // bounded as the editor bounds it
    };
    std::optional<Settings> settings;

    enum class Calibration { Off, Run, Require };
    Calibration calibration = Calibration::Off;
    std::array<std::uint8_t, 3> tester{}; // the mark a first calibration stamps

    bool outputTest = false;
    bool finalRead = true;
    // Taken after the final read, in the file's order.
    std::vector<MeasurementDefinition> measurements;
    // A communication failure of a step is tried again this often; a check
    // that failed and a refused flash never are.
    int retries = 1;

    // Slot names by adapter port ID; empty: every adapter is a slot named by
    // its port ID.
    std::map<std::uint32_t, std::string> slotNames;

    // The maintenance limit of the fixtures, in cycles (units started):
    // [fixtures] cycles= for all, port-ID= for one.
    std::optional<std::int64_t> cycles;
    std::map<std::uint32_t, std::int64_t> slotCycles;
    std::optional<std::int64_t> CycleLimit(std::uint32_t portId) const;

    // The steps a unit goes through, in order.
    std::vector<Step> Steps() const;
    std::string SlotName(std::uint32_t portId) const;
};

struct RecipeProblem {
    ErrorCode code = ErrorCode::BadFile;
    std::string message; // translated; names the file and, where there is one, the line
    int line = 0;        // 0: the file as a whole
};

struct LoadedRecipe {
    Recipe recipe;
    std::vector<RecipeProblem> problems; // empty: the station may start on it
    bool ok() const { return problems.empty(); }
};

// Reads and checks everything a station checks before it starts: the file
// itself, every key known, the HEX file there, loadable, with data to flash
// and the pinned hash, the settings file as send accepts it.
LoadedRecipe LoadRecipe(const std::string& path);

// "5.4" for 54: the version's number, without the window's "V".
std::string VersionNumberText(int version);

} // namespace vorlo::station
