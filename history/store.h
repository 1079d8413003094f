#pragma once

#include "history/record.h"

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
    virtual std::optional<Record> Find(std::int64_t id) = 0;
    // Where it is, for messages ("postgresql://host/db", a file path).
    virtual std::string Name() const = 0;
};

} // namespace vorlo::history
