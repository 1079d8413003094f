#pragma once

#include "history/measurement_table.h"
#include "history/fixture_table.h"
#include "history/record.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlo::history {

// A store that could not be reached, read or written; what() names the
// operation and what the database said.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The store is away for now (down, unreachable, timed out, busy): what was
// not stored waits and goes out later.
class StoreUnreachable : public StoreError {
public:
    using StoreError::StoreError;
};

// The store took the connection but refused a record for its content: sent
// again it would be refused again, so it is put aside and the rest goes on.
class RecordRejected : public StoreError {
public:
    using StoreError::StoreError;
};

// One connection to a history store. Not shared between threads: every
// thread or process opens its own, the database keeps them apart.
class Store {
public:
    virtual ~Store() = default;
    // Stores the records in one transaction; a record whose uid is already
    // there is skipped. Returns how many were new.
    virtual std::size_t Add(const std::vector<Record>& records) = 0;
    // Newest first.
    virtual std::vector<Record> Query(const Filter& filter) = 0;
    // The same one at a time, as the store reads them: a large history is
    // never held whole.
    virtual void Each(const Filter& filter, const std::function<void(const Record&)>& each)
    {
        for (const auto& r : Query(filter)) each(r);
    }
    virtual std::optional<Record> Find(std::int64_t id) = 0;
    // Per measurement name, what the measurements of the station units the
    // filter picks came to; by name. A store without measurements has none.
    virtual std::vector<MeasurementStats> MeasurementSummary(const Filter&) { return {}; }
    // Where it is, for messages ("postgresql://host/db", a file path).
    virtual std::string Name() const = 0;

    // Fixture wear (see fixture_table.h). A store that keeps none says so.
    virtual void AddFixtureCycle(const std::string& station, std::uint32_t portId)
    {
        (void)station;
        (void)portId;
        throw StoreError(Name() + ": keeps no fixture cycles");
    }
    virtual void MarkFixtureServiced(const std::string& station, std::uint32_t portId, std::int64_t ms,
                                     const std::string& by)
    {
        (void)station;
        (void)portId;
        (void)ms;
        (void)by;
        throw StoreError(Name() + ": keeps no fixture cycles");
    }
    // Empty station: every station's.
    virtual std::vector<FixtureCount> Fixtures(const std::string& station)
    {
        (void)station;
        return {};
    }
};

} // namespace vorlo::history
