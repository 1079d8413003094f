#pragma once

#include "history/store.h"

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
    explicit PostgresStore(const std::string& url);
    ~PostgresStore() override;

    std::size_t Add(const std::vector<Record>& records) override;
    std::vector<Record> Query(const Filter& filter) override;
    std::optional<Record> Find(std::int64_t id) override;
    std::string Name() const override { return name_; }

private:
    std::string name_;
    const LibPq* pq_ = nullptr;
    pg_conn* conn_ = nullptr;
};

// The URL without its password, for messages.
std::string RedactedUrl(const std::string& url);

} // namespace vorlo::history
