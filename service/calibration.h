#pragma once

#include "link/link_env.h"
#include "protocol/read_all.h"
#include "service/calendar.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace vorlo {

// What the calibration needs from its front end. The read-all is the caller's
// own (quiet, with its display and error path); the reaction index is what the
// front end shows for the speed after that read; ensureLink makes sure the
// link is open and gives its handle (0 when it stays closed).
struct CalibrationHooks {
    std::function<ReadAllResult()> readAll;
    std::function<int(const ReadAllResult&)> reactionIndex; // empty: byte 15, above 2 shown as 2
    std::function<FtHandle()> ensureLink;
    DateSource today;                                        // empty: LocalDate
    // The "Abgleich Reaktion ... OK" lines in the user's language; the
    // window shows them as they stand.
    bool translateResultLines = false;
};

enum class CalibrationEnd {
    FirstReadFailed,      // nothing sent
    LinkClosed,           // nothing sent
    FastMeasurementFailed, // device left at speed 0, no restore
    RestoreReadFailed,    // the read-all after the restore failed
    RestoreMismatch,      // the device reports another speed than the saved one
    Done,                 // restored and "OK" logged; stamp step run
};

struct CalibrationResult {
    CalibrationEnd end = CalibrationEnd::FirstReadFailed;
    int savedReaction = -1;
    // The learnt references of speed 0, 1, 2 where the answer was good.
    std::array<std::optional<std::uint16_t>, 3> references{};
    bool stamped = false; // date and tester mark written (first calibration)
    bool ok() const { return end == CalibrationEnd::Done; }
};

// Tester mark: the first character of each of the three edits, 0 if empty.
using TesterMark = std::array<std::uint8_t, 3>;

// The whole reference calibration after the question: read-all, teach slow,
// medium, fast, restore the saved speed, and on a device without a first
// calibration date stamp date and tester mark. Pauses go through the link
// clock; every line goes to env.log.
CalibrationResult RunCalibration(LinkEnv& env, const CalibrationHooks& hooks, const TesterMark& tester);

// The fixed waits of the full path: 2.65 s without and 4.15 s with the stamp.
double CalibrationPauseMs(bool withStamp);

} // namespace vorlo
