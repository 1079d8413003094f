#pragma once

#include "link/link_channel.h"
#include "link/link_env.h"
#include "protocol/frames.h"
#include "settings/settings_block.h"
#include "station/recipe.h"
#include "station/station_event.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::station {

// What one unit went through.
struct UnitOutcome {
    UnitResult result = UnitResult::Pass;
    std::optional<ErrorCode> code; // empty on pass
    std::string message;           // translated: the reason, or what passed
    std::string failedStep;        // empty on pass
    std::vector<StepOutcome> steps;
    std::optional<std::uint16_t> hardwareId;
    std::optional<int> firmwareBefore;
    std::optional<int> firmwareAfter;
    std::array<std::optional<std::uint16_t>, 3> references{}; // after a calibration
    std::optional<SettingsBlock> settingsRead;
    // Every measurement of the recipe once the measure step ran, failed ones
    // among them.
    std::vector<MeasuredValue> measurements;
    // Of the bytes the bootloader took, when the unit was flashed.
    std::optional<std::string> flashedSha256;
    int flashedBytes = 0;
    bool adapterGone = false; // the adapter itself left (not only the unit)
};

// What a unit's run works with: the slot's link (a flash closes it and opens
// it again, so the handle may change) and how it reports.
struct UnitRun {
    LinkEnv& env;
    FtHandle& handle;
    std::uint32_t portId = 0;
    const Recipe& recipe;
    // Step events with step, index, count, progress and message filled; the
    // slot adds who it is.
    std::function<void(StationEvent)> report;
    // The units are to stop where they are (a second Ctrl-C).
    std::function<bool()> interrupted;
    // The slot's adapter where its link found it, so that a flash opens the
    // transfer's link and the slot's again without a survey of every adapter
    // of the station. Null: the first open of a flash finds it.
    KnownAdapter* adapter = nullptr;
};

// Runs the recipe's steps on the unit in the slot, in order, each tried
// again after a communication failure as the recipe allows, and stops at
// the first that does not pass.
UnitOutcome RunUnit(UnitRun& run);

// How long a unit has for its identify's echo when the station asks whether
// it is still there after an exchange went unanswered (asked twice): the
// echo is back within some 50 ms at 2400 baud and the chip's latency timer.
constexpr std::uint32_t kPresenceReadMs = 150;

// Whether a unit answers an identify on the open link (the log gets
// nothing); readMs bounds the wait for its answer.
std::optional<IdentityAnswer> ProbeUnit(LinkEnv& env, FtHandle handle, std::uint32_t readMs);

// Whether the slot's adapter still answers the driver.
bool AdapterPresent(LinkEnv& env, FtHandle handle);

} // namespace vorlo::station
