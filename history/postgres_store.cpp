#include "history/postgres_store.h"

#include "history/libpq_library.h"
#include "history/schema.h"

#include <memory>

namespace vorlo::history {

namespace {

// Any number: every station takes the same lock while it creates or
// upgrades the schema, so two first runs at once do not collide.
constexpr long long kSchemaLock = 0x766F726C6F;

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Result Own(const LibPq& pq, PGresult* r) { return Result(r, pq.clear); }

std::string ErrorText(const LibPq& pq, pg_conn* conn)
{
    std::string text = pq.errorMessage(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

Result Run(const LibPq& pq, pg_conn* conn, const std::string& sql, const std::vector<Param>& params = {})
{
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (const auto* v = std::get_if<std::int64_t>(&params[i])) texts[i] = std::to_string(*v);
        else if (const auto* s = std::get_if<std::string>(&params[i])) texts[i] = *s;
        else continue;
        values[i] = texts[i].c_str();
    }
    Result r = Own(pq, pq.execParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                     nullptr, nullptr, 0));
    const auto status = pq.resultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw StoreError("PostgreSQL " + sql.substr(0, 40) + ": " + ErrorText(pq, conn));
    return r;
}

std::vector<Record> Rows(const LibPq& pq, PGresult* r)
{
    std::vector<Record> out;
    for (int row = 0; row < pq.ntuples(r); ++row) {
        std::vector<std::optional<std::string>> cells;
        for (int c = 0; c < pq.nfields(r); ++c) {
            if (pq.getisnull(r, row, c)) cells.emplace_back();
            else cells.emplace_back(std::string(pq.getvalue(r, row, c), static_cast<std::size_t>(pq.getlength(r, row, c))));
        }
        out.push_back(FromRow(cells));
    }
    return out;
}

// Rolls back unless committed.
class Transaction {
public:
    Transaction(const LibPq& pq, pg_conn* conn) : pq_(pq), conn_(conn) { Run(pq, conn, "BEGIN"); }
    ~Transaction()
    {
        if (!done_) pq_.clear(pq_.exec(conn_, "ROLLBACK"));
    }
    void Commit()
    {
        Run(pq_, conn_, "COMMIT");
        done_ = true;
    }

private:
    const LibPq& pq_;
    pg_conn* conn_;
    bool done_ = false;
};

} // namespace

std::string RedactedUrl(const std::string& url)
{
    const auto scheme = url.find("://");
    const auto at = url.find('@');
    if (scheme == std::string::npos || at == std::string::npos) return url;
    const auto colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

PostgresStore::PostgresStore(const std::string& url) : name_(RedactedUrl(url))
{
    std::string why;
    pq_ = OpenLibPq(&why);
    if (pq_ == nullptr) throw StoreError("PostgreSQL " + name_ + ": libpq not available (" + why + ")");
    const LibPq& pq = *pq_;
    // Defaults first: what the URL itself says wins.
    const char* keys[] = {"connect_timeout", "options", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {"5", "-c statement_timeout=10000 -c lock_timeout=10000", "vorlo", url.c_str(), nullptr};
    conn_ = pq.connectdbParams(keys, values, 1);
    if (conn_ == nullptr) throw StoreError("PostgreSQL: out of memory");
    if (pq.status(conn_) != CONNECTION_OK) {
        const std::string text = ErrorText(pq, conn_);
        pq.finish(conn_);
        conn_ = nullptr;
        throw StoreError("PostgreSQL " + name_ + ": " + text);
    }
    try {
        pq.clear(pq.exec(conn_, "SET client_min_messages = warning"));
        Transaction t(pq, conn_);
        Run(pq, conn_, "SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")");
        Run(pq, conn_, "CREATE TABLE IF NOT EXISTS history_schema (version INTEGER NOT NULL)");
        int version = 0;
        {
            Result r = Run(pq, conn_, "SELECT version FROM history_schema");
            if (pq.ntuples(r.get()) > 0) version = std::stoi(pq.getvalue(r.get(), 0, 0));
            else Run(pq, conn_, "INSERT INTO history_schema (version) VALUES (0)");
        }
        if (version > kSchemaVersion)
            throw StoreError("PostgreSQL " + name_ + ": schema version " + std::to_string(version) +
                             ", this tool knows up to " + std::to_string(kSchemaVersion));
        for (int v = version + 1; v <= kSchemaVersion; ++v)
            for (const auto& sql : SchemaStep(Dialect::Postgres, v)) Run(pq, conn_, sql);
        if (version != kSchemaVersion)
            Run(pq, conn_, "UPDATE history_schema SET version = " + std::to_string(kSchemaVersion));
        t.Commit();
    } catch (...) {
        pq.finish(conn_);
        conn_ = nullptr;
        throw;
    }
}

PostgresStore::~PostgresStore()
{
    if (conn_ != nullptr) pq_->finish(conn_);
}

std::size_t PostgresStore::Add(const std::vector<Record>& records)
{
    const LibPq& pq = *pq_;
    Transaction t(pq, conn_);
    const std::string sql = InsertSql(Dialect::Postgres, "records");
    std::size_t added = 0;
    for (const auto& r : records) {
        Result res = Run(pq, conn_, sql, ToParams(r));
        added += static_cast<std::size_t>(std::stoul(pq.cmdTuples(res.get())));
    }
    t.Commit();
    return added;
}

std::vector<Record> PostgresStore::Query(const Filter& filter)
{
    const auto q = QuerySql(Dialect::Postgres, filter);
    return Rows(*pq_, Run(*pq_, conn_, q.sql, q.params).get());
}

std::optional<Record> PostgresStore::Find(std::int64_t id)
{
    const auto q = FindSql(Dialect::Postgres, id);
    auto rows = Rows(*pq_, Run(*pq_, conn_, q.sql, q.params).get());
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

} // namespace vorlo::history
