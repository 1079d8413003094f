#pragma once

#include "link/link_env.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo {

// The calibration history kept in the device EEPROM; an empty entry is a cell
// that could not be read (no answer, or two different copies).
struct CalibrationRecord {
    std::array<std::optional<std::uint8_t>, 3> date{}; // day, month, year - 2000
    std::array<std::optional<std::uint8_t>, 3> tester{};
    std::optional<std::uint8_t> calibrations;
    std::optional<std::uint8_t> updates;
    bool testerRead = false; // the tester cells are read only after a good date
};

enum class RecordDate { NotCalibrated, Unreadable, Stamped };

// 255 in a readable date cell means never written. A cell that cannot be read
// gives no date at all rather than a value the read never set.
RecordDate ClassifyDate(const CalibrationRecord& record);

// The record's lines as the log shows them ("Nicht kalibriert!",
// "Erstmalig kalibriert am 5.03.24", "Prüfer: ABK", "Kalibrierungen: 2", ...).
std::vector<std::string> CalibrationRecordLines(const CalibrationRecord& record);

// Reads date, then (for a stamped date) tester mark, then the two counts,
// each with the record's 250 ms pause, on the link as it is. Clears the log
// and writes CalibrationRecordLines.
CalibrationRecord ReadCalibrationRecord(LinkEnv& env, FtHandle handle);

} // namespace vorlo
