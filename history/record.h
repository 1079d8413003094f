#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::history {

// One device operation as it ended. What was identified stays empty when the
// operation never got that far.
struct Record {
    // Row number in the store it was read from (0 before it is stored); what
    // `vorlo history show` takes.
    std::int64_t id = 0;
    // Made once at the station, kept through the backlog: a store takes a
    // record with a known uid as already there, so a backlog sent twice (or by
    // two stations holding the same copy) is stored once.
    std::string uid;
    std::int64_t timeMs = 0; // UTC, milliseconds since 1970
    std::string station;
    std::string user;
    std::string program;
    std::string version;
    std::optional<std::uint32_t> portId;
    std::optional<std::uint32_t> hardwareId;
    std::optional<int> firmwareVersion;
    std::string operation;
    bool ok = false;
    std::string errorCode; // empty on success
    std::string message;   // translated, as the user saw it
    bool simulated = false;
    std::string details = "{}"; // JSON object
};

// What `vorlo history` asks for; empty fields do not filter.
struct Filter {
    std::optional<std::uint32_t> hardwareId;
    std::optional<std::uint32_t> portId;
    std::string operation;
    std::optional<std::int64_t> sinceMs;
    std::optional<std::int64_t> untilMs; // before this moment
    std::string station;
    std::string user; // the operator
    std::string lot;  // details.lot, as a production station records it
    bool failedOnly = false;
    bool includeSimulated = true;
    std::size_t limit = 0; // 0: all
};

// A fresh uid: 128 random bits as 32 hex digits.
std::string NewRecordUid();

} // namespace vorlo::history
