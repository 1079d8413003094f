#pragma once

#include "capture/operation_tap.h"
#include "history/record.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vorlo::capture {

// How an operation ended, as the program that ran it saw it.
struct OperationEnd {
    std::string program; // "vorlo", "vorlo-manager"
    std::string operation;
    bool ok = false;
    std::string errorCode;
    std::string message;
    bool simulated = false;
    std::optional<std::uint32_t> portId; // when the program knows it better than the tap
    nlohmann::ordered_json extra = nlohmann::ordered_json::object(); // e.g. the HEX file
};

// One record from what the program says and what passed the link: the
// identity, and the details the operation is about (settings read and sent,
// references before and after a calibration and the stamp written, EEPROM
// cells written, the bootloader's blocks, a polling run's ticks).
history::Record MakeRecord(const OperationEnd& end, const OperationFacts& facts);

// The HEX file of an update: its name, SHA-256 and size, as it is on disk
// now. Empty object when it cannot be read.
nlohmann::ordered_json FirmwareFileDetails(const std::string& path);

} // namespace vorlo::capture
