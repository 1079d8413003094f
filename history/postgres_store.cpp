#include "history/postgres_store.h"

#include "history/schema.h"

#include <libpq-fe.h>

#include <memory>

namespace vorlo::history {

namespace {

// Any number: every station takes the same lock while it creates or
// upgrades the schema, so two first runs at once do not collide.
constexpr long long kSchemaLock = 0x766F726C6F;

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::string ErrorText(pg_conn* conn)
{
    std::string text = PQerrorMessage(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

Result Run(pg_conn* conn, const std::string& sql, const std::vector<Param>& params = {})
{
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (const auto* v = std::get_if<std::int64_t>(&params[i])) texts[i] = std::to_string(*v);
        else if (const auto* s = std::get_if<std::string>(&params[i])) texts[i] = *s;
        else continue;
        values[i] = texts[i].c_str();
    }
    Result r(PQexecParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                          nullptr, 0),
             &PQclear);
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw StoreError("PostgreSQL " + sql.substr(0, 40) + ": " + ErrorText(conn));
    return r;
}

std::vector<Record> Rows(PGresult* r)
{
    std::vector<Record> out;
    for (int row = 0; row < PQntuples(r); ++row) {
        std::vector<std::optional<std::string>> cells;
        for (int c = 0; c < PQnfields(r); ++c) {
            if (PQgetisnull(r, row, c)) cells.emplace_back();
            else cells.emplace_back(std::string(PQgetvalue(r, row, c), static_cast<std::size_t>(PQgetlength(r, row, c))));
        }
        out.push_back(FromRow(cells));
    }
    return out;
}

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(pg_conn* conn) : conn_(conn) { Run(conn, "BEGIN"); }
    ~Transaction()
    {
        if (!done_) PQclear(PQexec(conn_, "ROLLBACK"));
    }
    void Commit()
    {
        Run(conn_, "COMMIT");
        done_ = true;
    }

private:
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
    // Defaults first: what the URL itself says wins.
    const char* keys[] = {"connect_timeout", "options", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {"5", "-c statement_timeout=10000 -c lock_timeout=10000", "vorlo", url.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (conn_ == nullptr) throw StoreError("PostgreSQL: out of memory");
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string text = ErrorText(conn_);
        PQfinish(conn_);
        conn_ = nullptr;
        throw StoreError("PostgreSQL " + name_ + ": " + text);
    }
    try {
        PQclear(PQexec(conn_, "SET client_min_messages = warning"));
        Transaction t(conn_);
        Run(conn_, "SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")");
        Run(conn_, "CREATE TABLE IF NOT EXISTS history_schema (version INTEGER NOT NULL)");
        int version = 0;
        {
            Result r = Run(conn_, "SELECT version FROM history_schema");
            if (PQntuples(r.get()) > 0) version = std::stoi(PQgetvalue(r.get(), 0, 0));
            else Run(conn_, "INSERT INTO history_schema (version) VALUES (0)");
        }
        if (version > kSchemaVersion)
            throw StoreError("PostgreSQL " + name_ + ": schema version " + std::to_string(version) +
                             ", this tool knows up to " + std::to_string(kSchemaVersion));
        for (int v = version + 1; v <= kSchemaVersion; ++v)
            for (const auto& sql : SchemaStep(Dialect::Postgres, v)) Run(conn_, sql);
        if (version != kSchemaVersion)
            Run(conn_, "UPDATE history_schema SET version = " + std::to_string(kSchemaVersion));
        t.Commit();
    } catch (...) {
        PQfinish(conn_);
        conn_ = nullptr;
        throw;
    }
}

PostgresStore::~PostgresStore() { PQfinish(conn_); }

std::size_t PostgresStore::Add(const std::vector<Record>& records)
{
    Transaction t(conn_);
    const std::string sql = InsertSql(Dialect::Postgres, "records");
    std::size_t added = 0;
    for (const auto& r : records) {
        Result res = Run(conn_, sql, ToParams(r));
        added += static_cast<std::size_t>(std::stoul(PQcmdTuples(res.get())));
    }
    t.Commit();
    return added;
}

std::vector<Record> PostgresStore::Query(const Filter& filter)
{
    const auto q = QuerySql(Dialect::Postgres, filter);
    return Rows(Run(conn_, q.sql, q.params).get());
}

std::optional<Record> PostgresStore::Find(std::int64_t id)
{
    const auto q = FindSql(Dialect::Postgres, id);
    auto rows = Rows(Run(conn_, q.sql, q.params).get());
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

} // namespace vorlo::history
