#pragma once

#include "history/store.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace vorlo::history {

// The file exists but is not a usable history database (not a database at
// all, damaged, read-only, or from a newer tool). It is left as it is.
class UnusableFile : public StoreError {
public:
    using StoreError::StoreError;
};

// A history in one SQLite file, also the station's backlog for a shared
// store. WAL and a busy time-out let threads and processes write at once.
class SqliteStore final : public Store {
public:
    // Creates the file and its folder when missing, and the schema or its
    // upgrade. Throws UnusableFile for a file that cannot serve, StoreError
    // otherwise.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;

    std::size_t Add(const std::vector<Record>& records) override;
    std::vector<Record> Query(const Filter& filter) override;
    std::optional<Record> Find(std::int64_t id) override;
    std::string Name() const override { return path_; }

    // Records kept for a shared store that could not be reached.
    void AddToBacklog(const std::vector<Record>& records);
    std::vector<Record> Backlog(std::size_t limit);
    void RemoveFromBacklog(const std::vector<Record>& records);

private:
    std::size_t Insert(const char* table, const std::vector<Record>& records);

    std::string path_;
    sqlite3* db_ = nullptr;
};

// The first usable file of path, "name.1.sqlite", "name.2.sqlite", ...
// beside it. Each one passed over is named through skipped (with why), so the
// caller can say it once; it is never changed.
std::unique_ptr<SqliteStore> OpenLocalStore(const std::string& path,
                                            std::vector<std::string>* skipped = nullptr);

} // namespace vorlo::history
