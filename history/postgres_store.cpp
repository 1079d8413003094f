#include "history/postgres_store.h"

#include "common/translate.h"
#include "history/libpq_library.h"
#include "history/postgres_url.h"
#include "history/schema.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

namespace vorlo::history {

namespace {

// Any number: every station takes the same lock while it creates or
// upgrades the schema, so two first runs at once do not collide.
constexpr long long kSchemaLock = 0x766F726C6F;

// How long a writer waits for the server, connecting and for each step
// after: a server that took the connection and went silent (hung, behind a
// dead link) costs a run this much, then the records wait in the backlog.
// libpq's own time-outs only cover the network, not a server that does not
// answer.
constexpr auto kConnectBudget = std::chrono::milliseconds(3000);
constexpr auto kStatementBudget = std::chrono::milliseconds(1500);

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;
using Clock = std::chrono::steady_clock;

Result Own(const LibPq& pq, PGresult* r) { return Result(r, pq.clear); }

std::string ErrorText(const LibPq& pq, pg_conn* conn)
{
    std::string text = pq.errorMessage(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Whether the server refused what was sent (the record's content) rather
// than the connection or the moment: SQLSTATE classes 22 (data exception),
// 23 (integrity constraint) and 54 (program limit, e.g. a row too large).
bool RefusedForContent(const char* state)
{
    if (state == nullptr) return false;
    const std::string c(state, 2);
    return c == "22" || c == "23" || c == "54";
}

// The connection or the moment: connection exceptions (08), shutdown and
// cancelled statements (57), resources (53), a lock or serialization to be
// tried again (40, 55P03).
bool AwayForNow(const char* state)
{
    if (state == nullptr) return false;
    const std::string s(state);
    const std::string c = s.substr(0, 2);
    return c == "08" || c == "57" || c == "53" || c == "40" || s == "55P03";
}

[[noreturn]] void Fail(const LibPq& pq, pg_conn* conn, PGresult* result, const std::string& what)
{
    const char* state = result ? pq.resultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string text = "PostgreSQL " + what + ": " + ErrorText(pq, conn);
    if (pq.status(conn) != CONNECTION_OK || AwayForNow(state)) throw StoreUnreachable(text);
    if (RefusedForContent(state)) throw RecordRejected(text);
    throw StoreError(text);
}

// Waits until the connection's socket is ready (for reading, or writing)
// or the deadline passed; false then.
bool WaitFor(const LibPq& pq, pg_conn* conn, bool forWriting, Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // No deadline (max()): wait as long as it takes.
    const int timeout = left > 86400000 ? -1 : static_cast<int>(left);
    pollfd p{pq.socket(conn), static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    for (;;) {
        const int n = poll(&p, 1, timeout);
        if (n >= 0) return n > 0;
        if (errno != EINTR) return true; // let libpq find out what is wrong
    }
}

// Every bit of a double, as the server reads it back.
std::string ExactText(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The parameters as libpq takes them: texts, nullptr for NULL.
struct Texts {
    explicit Texts(const std::vector<Param>& params) : texts(params.size()), values(params.size(), nullptr)
    {
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* v = std::get_if<std::int64_t>(&params[i])) texts[i] = std::to_string(*v);
            else if (const auto* s = std::get_if<std::string>(&params[i])) texts[i] = *s;
            else if (const auto* d = std::get_if<double>(&params[i])) texts[i] = ExactText(*d);
            else continue;
            values[i] = texts[i].c_str();
        }
    }
    std::vector<std::string> texts;
    std::vector<const char*> values;
};

std::vector<std::optional<std::string>> Cells(const LibPq& pq, PGresult* r, int row)
{
    std::vector<std::optional<std::string>> cells;
    for (int c = 0; c < pq.nfields(r); ++c) {
        if (pq.getisnull(r, row, c)) cells.emplace_back();
        else cells.emplace_back(std::string(pq.getvalue(r, row, c), static_cast<std::size_t>(pq.getlength(r, row, c))));
    }
    return cells;
}

// One statement, its answer awaited until the deadline at most. After a
// time-out the connection is in the middle of a statement and good for
// nothing: the caller drops it (StoreUnreachable).
Result Run(const LibPq& pq, pg_conn* conn, Clock::time_point deadline, const std::string& sql,
           const std::vector<Param>& params = {})
{
    const Texts t(params);
    if (pq.sendQueryParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr, t.values.data(), nullptr,
                           nullptr, 0) == 0)
        Fail(pq, conn, nullptr, sql.substr(0, 40));
    for (;;) {
        const int left = pq.flush(conn);
        if (left < 0) Fail(pq, conn, nullptr, sql.substr(0, 40));
        if (left == 0) break;
        if (!WaitFor(pq, conn, true, deadline))
            throw StoreUnreachable("PostgreSQL " + sql.substr(0, 40) + ": no answer in time");
    }
    Result last = Own(pq, nullptr);
    Result failed = Own(pq, nullptr);
    for (;;) {
        while (pq.isBusy(conn)) {
            if (!WaitFor(pq, conn, false, deadline))
                throw StoreUnreachable("PostgreSQL " + sql.substr(0, 40) + ": no answer in time");
            if (pq.consumeInput(conn) == 0) Fail(pq, conn, nullptr, sql.substr(0, 40));
        }
        Result r = Own(pq, pq.getResult(conn));
        if (!r) break;
        const auto status = pq.resultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            if (!failed) failed = std::move(r);
        } else {
            last = std::move(r);
        }
    }
    if (failed) Fail(pq, conn, failed.get(), sql.substr(0, 40));
    if (!last) Fail(pq, conn, nullptr, sql.substr(0, 40));
    return last;
}

std::vector<Record> Rows(const LibPq& pq, PGresult* r)
{
    std::vector<Record> out;
    for (int row = 0; row < pq.ntuples(r); ++row) out.push_back(FromRow(Cells(pq, r, row)));
    return out;
}

// Rolls back unless committed.
class Transaction {
public:
    Transaction(const LibPq& pq, pg_conn* conn, Clock::time_point deadline)
        : pq_(pq), conn_(conn), deadline_(deadline)
    {
        Run(pq, conn, deadline, "BEGIN");
    }
    ~Transaction()
    {
        if (done_) return;
        // A connection still in the middle of a statement is dropped by the
        // caller, which ends the transaction as well.
        if (pq_.isBusy(conn_) != 0) return;
        try {
            Run(pq_, conn_, Clock::now() + kStatementBudget, "ROLLBACK");
        } catch (const StoreError&) {
            // The caller drops a connection that failed here too.
        }
    }
    void Commit()
    {
        Run(pq_, conn_, deadline_, "COMMIT");
        done_ = true;
    }

private:
    const LibPq& pq_;
    pg_conn* conn_;
    Clock::time_point deadline_;
    bool done_ = false;
};

// Connects within the budget: libpq's connect_timeout covers each address
// tried, not a server that takes the connection and never answers it.
pg_conn* Connect(const LibPq& pq, const std::vector<const char*>& keys, const std::vector<const char*>& values,
                 const std::string& name, Clock::time_point deadline)
{
    pg_conn* conn = pq.connectStartParams(keys.data(), values.data(), 1);
    if (conn == nullptr) throw StoreError("PostgreSQL: out of memory");
    // libpq prints the server's notices to standard error as they come,
    // between the program's own lines. With client_min_messages = warning
    // only warnings come: one that says the connection ends ("terminating
    // connection ...") is followed by the failure the history reports in
    // its one line, and the rest (a trigger's RAISE WARNING, say) concerns
    // whoever runs the server, whose log has them. So they are dropped.
    pq.setNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    auto state = PGRES_POLLING_WRITING;
    while (pq.status(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        if (!WaitFor(pq, conn, state == PGRES_POLLING_WRITING, deadline)) {
            pq.finish(conn);
            throw StoreUnreachable("PostgreSQL " + name + ": no answer within " +
                                   std::to_string(kConnectBudget.count() / 1000) + " s");
        }
        state = pq.connectPoll(conn);
    }
    if (pq.status(conn) != CONNECTION_OK) {
        const std::string text = ErrorText(pq, conn);
        pq.finish(conn);
        throw StoreUnreachable("PostgreSQL " + name + ": " + text);
    }
    return conn;
}

} // namespace

std::string RedactedUrl(const std::string& url)
{
    PgUrl parsed;
    if (ParsePgUrl(url, parsed, nullptr)) return PgDisplayName(parsed);
    return PgDisplayNameUnparsed(url);
}

PostgresStore::PostgresStore(const std::string& url, Purpose purpose) : name_(RedactedUrl(url))
{
    std::string why;
    pq_ = OpenLibPq(&why);
    if (pq_ == nullptr) throw StoreUnreachable("PostgreSQL " + name_ + ": libpq not available (" + why + ")");
    const LibPq& pq = *pq_;
    PgUrl parsed;
    if (!ParsePgUrl(url, parsed, &why)) throw StoreError("PostgreSQL " + name_ + ": " + why);
    // Defaults first: what the URL itself says wins (expand_dbname). Only
    // connection keywords: poolers refuse startup `options`, so the server's
    // time-outs are SET once connected.
    const auto defaults = PgDefaults(parsed);
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (const auto& [key, value] : defaults) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back("dbname");
    values.push_back(url.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // Connecting and making sure of the schema share one budget; making it
    // takes as long as it takes (indexes over a large history).
    const bool migrating = purpose == Purpose::Migrate;
    conn_ = Connect(pq, keys, values, name_, Clock::now() + kConnectBudget);
    const auto deadline = migrating ? Clock::time_point::max() : Clock::now() + kConnectBudget;
    try {
        Run(pq, conn_, deadline, "SET client_min_messages = warning");
        Run(pq, conn_, deadline, migrating ? "SET statement_timeout = 0" : "SET statement_timeout = 10000");
        Run(pq, conn_, deadline, "SET lock_timeout = 10000");
        if (purpose == Purpose::Migrate) MakeSchema(deadline);
        else CheckSchema(deadline);
    } catch (...) {
        pq.finish(conn_);
        conn_ = nullptr;
        throw;
    }
}

void PostgresStore::CheckSchema(std::chrono::steady_clock::time_point deadline)
{
    // A station's login may only read and add records: it looks, and leaves
    // making or changing the tables to `vorlo history migrate`.
    const LibPq& pq = *pq_;
    Result there = Run(pq, conn_, deadline, "SELECT to_regclass('history_schema') IS NOT NULL");
    if (std::string(pq.getvalue(there.get(), 0, 0)) != "t")
        throw StoreError("PostgreSQL " + name_ + ": " +
                         Tr("keine Verlaufstabellen; der Eigentümer der Datenbank legt sie einmal mit "
                            "\"vorlo history migrate\" an"));
    Result r = Run(pq, conn_, deadline, "SELECT max(version) FROM history_schema");
    const int version = pq.getisnull(r.get(), 0, 0) ? 0 : std::stoi(pq.getvalue(r.get(), 0, 0));
    // The stored version is the oldest writer the tables still take: a
    // change that only adds leaves it as it is.
    if (version > kSchemaVersion)
        throw StoreError("PostgreSQL " + name_ + ": " +
                         Format(Tr("die Verlaufstabellen verlangen einen Schreiber ab Schema %d, dieses Programm "
                                   "kennt %d").c_str(),
                                version, kSchemaVersion));
    if (version < kSchemaVersion)
        throw StoreError("PostgreSQL " + name_ + ": " +
                         Format(Tr("die Verlaufstabellen haben Schema %d, dieses Programm braucht %d; der Eigentümer "
                                   "ruft \"vorlo history migrate\" auf")
                                    .c_str(),
                                version, kSchemaVersion));
    Result measured = Run(pq, conn_, deadline, "SELECT to_regclass('measurement') IS NOT NULL");
    hasMeasurements_ = std::string(pq.getvalue(measured.get(), 0, 0)) == "t";
}

void PostgresStore::MakeSchema(std::chrono::steady_clock::time_point deadline)
{
    const LibPq& pq = *pq_;
    Transaction t(pq, conn_, deadline);
    Run(pq, conn_, deadline, "SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")");
    Run(pq, conn_, deadline, "CREATE TABLE IF NOT EXISTS history_schema (version INTEGER NOT NULL)");
    int version = 0;
    {
        Result r = Run(pq, conn_, deadline, "SELECT version FROM history_schema");
        if (pq.ntuples(r.get()) > 0) version = std::stoi(pq.getvalue(r.get(), 0, 0));
        else Run(pq, conn_, deadline, "INSERT INTO history_schema (version) VALUES (0)");
    }
    if (version > kSchemaVersion)
        throw StoreError("PostgreSQL " + name_ + ": schema version " + std::to_string(version) +
                         ", this tool knows up to " + std::to_string(kSchemaVersion));
    for (int v = version + 1; v <= kSchemaVersion; ++v)
        for (const auto& sql : SchemaStep(Dialect::Postgres, v)) Run(pq, conn_, deadline, sql);
    if (version != kSchemaVersion)
        Run(pq, conn_, deadline, "UPDATE history_schema SET version = " + std::to_string(kSchemaVersion));
    for (const auto& sql : FilterIndexes()) Run(pq, conn_, deadline, sql);
    for (const auto& sql : MeasurementTableSql(Dialect::Postgres)) Run(pq, conn_, deadline, sql);
    Run(pq, conn_, deadline, FixtureTableSql());
    t.Commit();
    hasMeasurements_ = true;
}

PostgresStore::~PostgresStore()
{
    if (conn_ != nullptr) pq_->finish(conn_);
}

std::size_t PostgresStore::Add(const std::vector<Record>& records)
{
    const LibPq& pq = *pq_;
    // Many rows to a statement: a backlog crosses a slow link in a few
    // round trips, each chunk of it within a step's time.
    constexpr std::size_t kRowsPerStatement = 100;
    const auto deadline =
        Clock::now() + kStatementBudget * (1 + static_cast<int>(records.size() / kRowsPerStatement));
    Transaction t(pq, conn_, deadline);
    std::size_t added = 0;
    for (std::size_t start = 0; start < records.size(); start += kRowsPerStatement) {
        const std::size_t rows = std::min(kRowsPerStatement, records.size() - start);
        std::vector<Param> params;
        for (std::size_t i = start; i < start + rows; ++i)
            for (auto& p : ToParams(records[i])) params.push_back(std::move(p));
        // The rows that were new, with their ids: a record already there
        // is skipped with its measurements.
        Result res = Run(pq, conn_, deadline, InsertSql(Dialect::Postgres, "records", rows) + " RETURNING id, uid",
                         params);
        added += static_cast<std::size_t>(pq.ntuples(res.get()));
        if (hasMeasurements_) {
            std::vector<Param> measured;
            std::size_t count = 0;
            for (int row = 0; row < pq.ntuples(res.get()); ++row) {
                const std::int64_t id = std::stoll(pq.getvalue(res.get(), row, 0));
                const std::string uid = pq.getvalue(res.get(), row, 1);
                for (std::size_t i = start; i < start + rows; ++i) {
                    if (records[i].uid != uid) continue;
                    for (const auto& m : MeasurementsOf(records[i])) {
                        for (auto& p : MeasurementParams(id, records[i], m)) measured.push_back(std::move(p));
                        ++count;
                    }
                    break;
                }
            }
            // libpq takes at most 65535 parameters to a statement.
            constexpr std::size_t kMeasurementsPerStatement = 1000;
            for (std::size_t from = 0; from < count; from += kMeasurementsPerStatement) {
                const std::size_t n = std::min(kMeasurementsPerStatement, count - from);
                const auto first = measured.begin() + static_cast<std::ptrdiff_t>(from * kMeasurementColumnCount);
                const std::vector<Param> chunk(first, first + static_cast<std::ptrdiff_t>(n * kMeasurementColumnCount));
                Run(pq, conn_, deadline, MeasurementInsertSql(Dialect::Postgres, n), chunk);
            }
        }
    }
    t.Commit();
    return added;
}

std::vector<MeasurementStats> PostgresStore::MeasurementSummary(const Filter& filter)
{
    std::vector<MeasurementStats> out;
    if (!hasMeasurements_) return out;
    const LibPq& pq = *pq_;
    const auto deadline = Clock::now() + kConnectBudget;
    {
        const auto q = MeasurementStatsSql(Dialect::Postgres, filter);
        Result r = Run(pq, conn_, deadline, q.sql, q.params);
        for (int row = 0; row < pq.ntuples(r.get()); ++row) out.push_back(StatsFromRow(Cells(pq, r.get(), row)));
    }
    for (auto& stats : out) {
        const auto q = MeasurementLimitsSql(Dialect::Postgres, filter, stats.name);
        Result r = Run(pq, conn_, deadline, q.sql, q.params);
        if (pq.ntuples(r.get()) > 0) LimitsFromRow(stats, Cells(pq, r.get(), 0));
    }
    return out;
}

std::vector<Record> PostgresStore::Query(const Filter& filter)
{
    std::vector<Record> out;
    Each(filter, [&](const Record& r) { out.push_back(r); });
    return out;
}

void PostgresStore::Each(const Filter& filter, const std::function<void(const Record&)>& each)
{
    const LibPq& pq = *pq_;
    const auto q = QuerySql(Dialect::Postgres, filter);
    const Texts t(q.params);
    if (pq.sendQueryParams(conn_, q.sql.c_str(), static_cast<int>(q.params.size()), nullptr, t.values.data(), nullptr,
                           nullptr, 0) == 0)
        Fail(pq, conn_, nullptr, "SELECT");
    // Row by row as the server sends them (someone reading waits as long as
    // it takes); the rest is read to the end whatever happens, so the
    // connection stays usable.
    pq.setSingleRowMode(conn_);
    std::exception_ptr failure;
    bool failed = false;
    for (Result r = Own(pq, pq.getResult(conn_)); r; r = Own(pq, pq.getResult(conn_))) {
        const auto status = pq.resultStatus(r.get());
        if (status == PGRES_SINGLE_TUPLE) {
            if (failure) continue;
            try {
                each(FromRow(Cells(pq, r.get(), 0)));
            } catch (...) {
                failure = std::current_exception();
            }
        } else if (status != PGRES_TUPLES_OK && !failed) {
            failed = true;
            try {
                Fail(pq, conn_, r.get(), "SELECT");
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
}

std::optional<Record> PostgresStore::Find(std::int64_t id)
{
    const auto q = FindSql(Dialect::Postgres, id);
    auto rows = Rows(*pq_, Run(*pq_, conn_, Clock::now() + kConnectBudget, q.sql, q.params).get());
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// The fixture table is made by "vorlo history migrate", like the rest of a
// shared store's tables: a station's account only writes rows.
void PostgresStore::AddFixtureCycle(const std::string& station, std::uint32_t portId)
{
    const auto q = AddFixtureCycleSql(Dialect::Postgres, station, portId);
    Run(*pq_, conn_, Clock::now() + kStatementBudget, q.sql, q.params);
}

void PostgresStore::MarkFixtureServiced(const std::string& station, std::uint32_t portId, std::int64_t ms,
                                        const std::string& by)
{
    const auto q = FixtureServicedSql(Dialect::Postgres, station, portId, ms, by);
    Run(*pq_, conn_, Clock::now() + kStatementBudget, q.sql, q.params);
}

std::vector<FixtureCount> PostgresStore::Fixtures(const std::string& station)
{
    const LibPq& pq = *pq_;
    const auto there = Run(pq, conn_, Clock::now() + kStatementBudget, "SELECT to_regclass('fixture') IS NOT NULL");
    std::vector<FixtureCount> out;
    if (std::string(pq.getvalue(there.get(), 0, 0)) != "t") return out;
    const auto q = FixturesSql(Dialect::Postgres, station);
    const auto r = Run(pq, conn_, Clock::now() + kStatementBudget, q.sql, q.params);
    for (int row = 0; row < pq.ntuples(r.get()); ++row) out.push_back(FixtureFromRow(Cells(pq, r.get(), row)));
    return out;
}

} // namespace vorlo::history
