#pragma once

#include "history/store_location.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorlo::history {

class Store;

// A station's fixture cycles, kept in its history store per station and
// port ID, so a count outlives the run and the lot. Its own connection,
// asked from any slot's thread one at a time. A store that cannot be
// reached costs one warning; the counts then go on in memory for the run.
class FixtureBook {
public:
    using Warn = std::function<void(const std::string& line)>;
    FixtureBook(StoreLocation location, std::string station, Warn warn);
    ~FixtureBook();
    FixtureBook(const FixtureBook&) = delete;
    FixtureBook& operator=(const FixtureBook&) = delete;

    // The cycles so far; none while the store could never be read.
    std::optional<std::int64_t> Cycles(std::uint32_t portId);
    // One cycle more; the new count.
    std::optional<std::int64_t> AddCycle(std::uint32_t portId);

private:
    bool Ready();
    void Trouble(const std::string& what);

    StoreLocation location_;
    std::string station_;
    Warn warn_;
    std::mutex lock_;
    std::unique_ptr<Store> store_;
    bool tried_ = false;
    bool read_ = false; // the counts came from the store once
    bool warned_ = false;
    std::map<std::uint32_t, std::int64_t> counts_;
};

} // namespace vorlo::history
