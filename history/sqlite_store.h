#pragma once

#include "history/store.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace vorlo::history {

// The file exists but can never serve as a history database (not a
// database at all, damaged, or from a newer tool). It is left as it is and
// the records go to a file beside it. A file that cannot be written for now
// (read-only, another account's, a full disk) is a StoreError: said, not
// replaced.
class UnusableFile : public StoreError {
public:
    using StoreError::StoreError;
};

// A history in one SQLite file, also the station's backlog for a shared
// store. WAL and a busy time-out let threads and processes write at once.
class SqliteStore final : public Store {
public:
    enum class Mode {
        Write,               // the folder must be there
        WriteCreatingFolder, // the station's own file: its folder is made (0700)
        Read,                // read-only, no schema statements; a missing table reads as empty
    };
    // Creates the file (0600) when writing, and the schema or its upgrade.
    // Throws UnusableFile for a file that cannot serve, StoreError otherwise.
    explicit SqliteStore(const std::string& path, Mode mode = Mode::Write);
    ~SqliteStore() override;

    std::size_t Add(const std::vector<Record>& records) override;
    std::vector<Record> Query(const Filter& filter) override;
    void Each(const Filter& filter, const std::function<void(const Record&)>& each) override;
    std::optional<Record> Find(std::int64_t id) override;
    std::vector<MeasurementStats> MeasurementSummary(const Filter& filter) override;
    std::string Name() const override { return path_; }
    void AddFixtureCycle(const std::string& station, std::uint32_t portId) override;
    void MarkFixtureServiced(const std::string& station, std::uint32_t portId, std::int64_t ms,
                             const std::string& by) override;
    std::vector<FixtureCount> Fixtures(const std::string& station) override;

    // Records kept for a shared store that could not be reached.
    void AddToBacklog(const std::vector<Record>& records);
    std::vector<Record> Backlog(std::size_t limit);
    void RemoveFromBacklog(const std::vector<Record>& records);
    // Moves a record the shared store refused out of the backlog (or, never
    // kept before, straight) into the table quarantine, where it stays for
    // someone to look at; it is not sent again.
    void Quarantine(const Record& record);

private:
    std::size_t Insert(const char* table, const std::vector<Record>& records);
    void InsertMeasurements(std::int64_t recordId, const Record& record);
    bool HasTable(const char* table);
    void Run(const Statement& statement);
    void Open(int flags, const std::string& name);
    bool Readable();

    std::string path_;
    sqlite3* db_ = nullptr;
};

// The files of a history, NAME.sqlite, NAME.1.sqlite, ... NAME.9.sqlite.
std::string ChainFile(const std::string& path, int n);
constexpr int kChainLength = 10;

// The first usable file of path's chain. Each one passed over is named
// through skipped (with why), so the caller can say it once; it is never
// changed.
std::unique_ptr<SqliteStore> OpenLocalStore(const std::string& path, std::vector<std::string>* skipped = nullptr,
                                            SqliteStore::Mode mode = SqliteStore::Mode::Write);

// Every file of path's chain there is, read-only, as one store: records
// newest first across all of them. A record of NAME.N.sqlite has the id
// N * kChainIdStep + its row there, so `show` finds it again.
constexpr std::int64_t kChainIdStep = 1000000000000;
std::unique_ptr<Store> OpenChainForReading(const std::string& path, std::vector<std::string>* skipped = nullptr);

} // namespace vorlo::history
