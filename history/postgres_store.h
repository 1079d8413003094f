#pragma once

#include "history/store.h"

#include <chrono>
#include <string>

struct pg_conn;

namespace vorlo::history {

struct LibPq;

// The history of a whole line on one PostgreSQL server. Connecting and every
// statement have time-outs, so a server that is gone or slow costs a run a
// few seconds at most and never a hang.
class PostgresStore final : public Store {
public:
    // url: "postgresql://[user[:password]@]host[:port]/db[?...]". Throws
    // StoreError when libpq is not installed, or the server cannot be
    // reached or refuses the login.
    // Migrate: creates or upgrades the tables (the owner, once); Write only
    // checks with a SELECT that they are there in a version it can write.
    enum class Purpose { Write, Migrate };
    explicit PostgresStore(const std::string& url, Purpose purpose = Purpose::Write);
    ~PostgresStore() override;

    std::size_t Add(const std::vector<Record>& records) override;
    std::vector<Record> Query(const Filter& filter) override;
    void Each(const Filter& filter, const std::function<void(const Record&)>& each) override;
    std::optional<Record> Find(std::int64_t id) override;
    std::vector<MeasurementStats> MeasurementSummary(const Filter& filter) override;
    std::string Name() const override { return name_; }
    void AddFixtureCycle(const std::string& station, std::uint32_t portId) override;
    void MarkFixtureServiced(const std::string& station, std::uint32_t portId, std::int64_t ms,
                             const std::string& by) override;
    std::vector<FixtureCount> Fixtures(const std::string& station) override;

private:
    void CheckSchema(std::chrono::steady_clock::time_point deadline);
    void MakeSchema(std::chrono::steady_clock::time_point deadline);

    std::string name_;
    const LibPq* pq_ = nullptr;
    pg_conn* conn_ = nullptr;
    // Tables made by an older migrate have no measurement table yet: the
    // records go in without it until the owner migrates again.
    bool hasMeasurements_ = false;
};

// The URL without its password, for messages.
std::string RedactedUrl(const std::string& url);

} // namespace vorlo::history
