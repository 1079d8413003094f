#include "history/sqlite_store.h"

#include "common/translate.h"
#include "history/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vorlo::history {

namespace {

// Long enough for 16 writers of a line to take turns, short enough that a
// file locked for good does not hold a run up for long.
constexpr int kBusyTimeoutMs = 10000;

class Prepared {
public:
    Prepared(sqlite3* db, const std::string& sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) Fail("prepare");
    }
    ~Prepared() { sqlite3_finalize(stmt_); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    void Bind(const std::vector<Param>& params)
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int n = static_cast<int>(i + 1);
            if (const auto* v = std::get_if<std::int64_t>(&params[i])) {
                sqlite3_bind_int64(stmt_, n, *v);
            } else if (const auto* s = std::get_if<std::string>(&params[i])) {
                sqlite3_bind_text(stmt_, n, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            } else if (const auto* d = std::get_if<double>(&params[i])) {
                sqlite3_bind_double(stmt_, n, *d);
            } else {
                sqlite3_bind_null(stmt_, n);
            }
        }
    }
    // True while a row is there.
    bool Step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail("step");
        return false;
    }
    std::vector<std::optional<std::string>> Row()
    {
        std::vector<std::optional<std::string>> row;
        for (int i = 0; i < sqlite3_column_count(stmt_); ++i) {
            const int type = sqlite3_column_type(stmt_, i);
            if (type == SQLITE_NULL) {
                row.emplace_back();
            } else if (type == SQLITE_FLOAT) {
                // SQLite's own text of a double keeps 15 digits only.
                char text[32];
                std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(stmt_, i));
                row.emplace_back(text);
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
                row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))));
            }
        }
        return row;
    }

private:
    [[noreturn]] void Fail(const char* what);
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Only a file that can never serve is passed over for the next one; a file
// that cannot be written now (read-only, another account's, a full disk, a
// lock held too long) would serve again later and is not replaced.
bool Unusable(int code)
{
    // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xFF is 11, SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// A read-only file in a folder we cannot write has no room for WAL's shared
// memory; opened as immutable it is read as it is.
std::string ImmutableUri(const std::string& path)
{
    std::string uri = "file:";
    // A ? or # would end the path early in a URI and a % would start an escape, so such bytes are
    // written as %XX: "a b.db" becomes "a%20b.db". The bytes are unsigned because std::isalnum
    // takes no negative characters.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri + "?immutable=1";
}

[[noreturn]] void Throw(sqlite3* db, const std::string& what)
{
    // Code and message belong to the last call on this connection, so nothing else may use it
    // between the failure and this line.
    const int code = sqlite3_extended_errcode(db);
    const std::string text = "SQLite " + what + ": " + sqlite3_errmsg(db);
    if (Unusable(code)) throw UnusableFile(text);
    throw StoreError(text);
}

void Prepared::Fail(const char* what) { Throw(db_, what); }

void Exec(sqlite3* db, const std::string& sql)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Throw(db, sql.substr(0, 40));
}

void JournalMode(sqlite3* db)
{
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode=TRUNCATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK || (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) return;
    Throw(db, "PRAGMA journal_mode");
}

// Rolls back unless committed, so an error leaves the file as it was.
class Transaction {
public:
    // IMMEDIATE takes the write lock at once, so the wait for other writers happens here and not
    // halfway through. Transactions of this kind do not nest.
    explicit Transaction(sqlite3* db) : db_(db) { Exec(db, "BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit()
    {
        Exec(db_, "COMMIT");
        // Set after COMMIT has succeeded, so a failed one is still rolled back.
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

} // namespace

SqliteStore::SqliteStore(const std::string& path, Mode mode) : path_(path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto folder = fs::path(path).parent_path();
    if (mode == Mode::WriteCreatingFolder && !folder.empty() && !fs::exists(folder, ec)) {
        // Records name devices, operators and stations: the station's own
        // folder is its user's alone.
        fs::create_directories(folder, ec);
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    if (mode == Mode::Read) {
        Open(SQLITE_OPEN_READONLY, path);
        // A read-only copy whose WAL cannot be opened is read as it is.
        if (!Readable()) {
            sqlite3_close(db_);
            db_ = nullptr;
            Open(SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, ImmutableUri(path));
            if (!Readable()) {
                const std::string text = sqlite3_errmsg(db_);
                const int code = sqlite3_extended_errcode(db_);
                sqlite3_close(db_);
                db_ = nullptr;
                if (Unusable(code)) throw UnusableFile("SQLite " + path + ": " + text);
                throw StoreError("SQLite " + path + ": " + text);
            }
        }
        return;
    }
    const bool existed = fs::exists(path, ec);
    if (!folder.empty() && !fs::is_directory(folder, ec))
        throw StoreError("SQLite " + path + ": " + Tr("Ordner fehlt") + " (" + folder.string() + ")");
    Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, path);
    if (!existed) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ec);
    try {
        if (sqlite3_db_readonly(db_, "main") == 1) throw StoreError("SQLite: read-only");
        // The first statement reads the header: a file that is no database
        // is told apart here, before anything is written to it.
        // A rollback journal, not WAL: WAL's index is a file mapped into
        // memory, and a folder that turns unwritable during a run (made
        // immutable, a full disk) makes a write to that mapping end the
        // whole program with SIGBUS. A journal that cannot be written is an
        // ordinary error, and `vorlo history` still reads while a station
        // writes (the exclusive locking mode, WAL's other way out of the
        // mapping, would lock every reader out for the run). A file another
        // program holds in WAL stays in WAL until it is free.
        JournalMode(db_);
        // A record committed is on disk before the operation's run ends.
        Exec(db_, "PRAGMA synchronous=FULL");
        Transaction t(db_);
        Exec(db_, "CREATE TABLE IF NOT EXISTS history_schema (version INTEGER NOT NULL)");
        int version = 0;
        {
            Prepared s(db_, "SELECT version FROM history_schema");
            if (s.Step()) version = static_cast<int>(std::stoll(s.Row()[0].value_or("0")));
            else Exec(db_, "INSERT INTO history_schema (version) VALUES (0)");
        }
        // Made by a newer tool: neither written nor downgraded.
        if (version > kSchemaVersion)
            throw UnusableFile("SQLite: schema version " + std::to_string(version) + ", this tool knows up to " +
                               std::to_string(kSchemaVersion));
        for (int v = version + 1; v <= kSchemaVersion; ++v)
            for (const auto& sql : SchemaStep(Dialect::Sqlite, v)) Exec(db_, sql);
        if (version != kSchemaVersion)
            Exec(db_, "UPDATE history_schema SET version = " + std::to_string(kSchemaVersion));
        for (const auto& sql : FilterIndexes()) Exec(db_, sql);
        for (const auto& sql : MeasurementTableSql(Dialect::Sqlite)) Exec(db_, sql);
        Exec(db_, FixtureTableSql());
        t.Commit();
    } catch (const UnusableFile& e) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw UnusableFile(path + ": " + e.what());
    } catch (const StoreError& e) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(path + ": " + e.what());
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

void SqliteStore::Open(int flags, const std::string& name)
{
    if (sqlite3_open_v2(name.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it must be closed; it
        // is null when there was no memory for one.
        const std::string text = db_ ? sqlite3_errmsg(db_) : "out of memory";
        const int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_NOMEM;
        sqlite3_close(db_);
        db_ = nullptr;
        if (Unusable(code)) throw UnusableFile("SQLite " + path_ + ": " + text);
        throw StoreError("SQLite " + path_ + ": " + text);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
}

bool SqliteStore::Readable()
{
    // sqlite_master is there even in an empty database, and reading it makes SQLite load the
    // header and schema, which opening alone does not.
    return sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteStore::HasTable(const char* table)
{
    Prepared s(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    s.Bind({std::string(table)});
    return s.Step();
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

std::size_t SqliteStore::Insert(const char* table, const std::vector<Record>& records)
{
    Transaction t(db_);
    Prepared s(db_, InsertSql(Dialect::Sqlite, table));
    std::size_t added = 0;
    // The measurements go with their record, in its transaction: a record
    // already there is skipped, and so are they.
    const bool measured = std::string(table) == "records";
    for (const auto& r : records) {
        s.Bind(ToParams(r));
        s.Step();
        const int changed = sqlite3_changes(db_);
        added += static_cast<std::size_t>(changed);
        if (measured && changed == 1) InsertMeasurements(sqlite3_last_insert_rowid(db_), r);
    }
    t.Commit();
    return added;
}

void SqliteStore::InsertMeasurements(std::int64_t recordId, const Record& record)
{
    const auto rows = MeasurementsOf(record);
    if (rows.empty()) return;
    Prepared s(db_, MeasurementInsertSql(Dialect::Sqlite));
    for (const auto& m : rows) {
        s.Bind(MeasurementParams(recordId, record, m));
        s.Step();
    }
}

std::vector<MeasurementStats> SqliteStore::MeasurementSummary(const Filter& filter)
{
    std::vector<MeasurementStats> out;
    if (!HasTable("measurement")) return out;
    {
        const auto q = MeasurementStatsSql(Dialect::Sqlite, filter);
        Prepared s(db_, q.sql);
        s.Bind(q.params);
        while (s.Step()) out.push_back(StatsFromRow(s.Row()));
    }
    for (auto& stats : out) {
        const auto q = MeasurementLimitsSql(Dialect::Sqlite, filter, stats.name);
        Prepared s(db_, q.sql);
        s.Bind(q.params);
        if (s.Step()) LimitsFromRow(stats, s.Row());
    }
    return out;
}

std::size_t SqliteStore::Add(const std::vector<Record>& records) { return Insert("records", records); }

void SqliteStore::AddToBacklog(const std::vector<Record>& records) { Insert("backlog", records); }

std::vector<Record> SqliteStore::Query(const Filter& filter)
{
    std::vector<Record> out;
    Each(filter, [&](const Record& r) { out.push_back(r); });
    return out;
}

void SqliteStore::Each(const Filter& filter, const std::function<void(const Record&)>& each)
{
    if (!HasTable("records")) return;
    const auto q = QuerySql(Dialect::Sqlite, filter);
    Prepared s(db_, q.sql);
    s.Bind(q.params);
    while (s.Step()) each(FromRow(s.Row()));
}

std::optional<Record> SqliteStore::Find(std::int64_t id)
{
    if (!HasTable("records")) return std::nullopt;
    const auto q = FindSql(Dialect::Sqlite, id);
    Prepared s(db_, q.sql);
    s.Bind(q.params);
    if (!s.Step()) return std::nullopt;
    return FromRow(s.Row());
}

void SqliteStore::Run(const Statement& statement)
{
    Transaction t(db_);
    Prepared s(db_, statement.sql);
    s.Bind(statement.params);
    s.Step();
    t.Commit();
}

void SqliteStore::AddFixtureCycle(const std::string& station, std::uint32_t portId)
{
    Run(AddFixtureCycleSql(Dialect::Sqlite, station, portId));
}

void SqliteStore::MarkFixtureServiced(const std::string& station, std::uint32_t portId, std::int64_t ms,
                                      const std::string& by)
{
    Run(FixtureServicedSql(Dialect::Sqlite, station, portId, ms, by));
}

std::vector<FixtureCount> SqliteStore::Fixtures(const std::string& station)
{
    std::vector<FixtureCount> out;
    if (!HasTable("fixture")) return out;
    const auto q = FixturesSql(Dialect::Sqlite, station);
    Prepared s(db_, q.sql);
    s.Bind(q.params);
    while (s.Step()) out.push_back(FixtureFromRow(s.Row()));
    return out;
}

// Oldest first, by row id. Unlike Filter::limit, a limit of 0 gives no records here.
std::vector<Record> SqliteStore::Backlog(std::size_t limit)
{
    Prepared s(db_, std::string("SELECT id, ") + kRecordColumns + " FROM backlog ORDER BY id LIMIT " +
                         std::to_string(limit));
    std::vector<Record> out;
    while (s.Step()) out.push_back(FromRow(s.Row()));
    return out;
}

void SqliteStore::RemoveFromBacklog(const std::vector<Record>& records)
{
    Transaction t(db_);
    Prepared s(db_, "DELETE FROM backlog WHERE uid = ?");
    for (const auto& r : records) {
        s.Bind({r.uid});
        s.Step();
    }
    t.Commit();
}

void SqliteStore::Quarantine(const Record& record)
{
    Transaction t(db_);
    // The table is made on first use and not by a schema step, so files without a refused record
    // need not have it.
    Exec(db_, RecordTableSql(Dialect::Sqlite, "quarantine"));
    {
        Prepared s(db_, InsertSql(Dialect::Sqlite, "quarantine"));
        s.Bind(ToParams(record));
        s.Step();
    }
    // In the same transaction as the insert, so a failure halfway does not leave the record in
    // both tables. For a record that was never in the backlog this deletes nothing.
    Prepared s(db_, "DELETE FROM backlog WHERE uid = ?");
    s.Bind({record.uid});
    s.Step();
    t.Commit();
}

// data/history.db with n = 2 gives data/history.2.db.
std::string ChainFile(const std::string& path, int n)
{
    if (n == 0) return path;
    const std::filesystem::path first(path);
    return (first.parent_path() / (first.stem().string() + "." + std::to_string(n) + first.extension().string()))
        .string();
}

std::unique_ptr<SqliteStore> OpenLocalStore(const std::string& path, std::vector<std::string>* skipped,
                                            SqliteStore::Mode mode)
{
    std::string lastError;
    // An error other than UnusableFile leaves the loop at once. With just the first file corrupt,
    // file 1 is opened and skipped gets one entry; when every file is unusable, the last error is
    // thrown.
    for (int n = 0; n < kChainLength; ++n) {
        const std::string candidate = ChainFile(path, n);
        try {
            return std::make_unique<SqliteStore>(candidate, mode);
        } catch (const UnusableFile& e) {
            if (skipped) skipped->push_back(candidate + " (" + e.what() + ")");
            lastError = e.what();
        }
    }
    throw StoreError(lastError);
}

namespace {

// The files of a chain read as one history.
class ChainReader final : public Store {
public:
    explicit ChainReader(std::string name) : name_(std::move(name)) {}
    // n is the file's place in the chain, not in members_: a gap before it must not change its
    // ids.
    void Join(int n, std::unique_ptr<SqliteStore> store) { members_.emplace_back(n, std::move(store)); }

    std::size_t Add(const std::vector<Record>&) override { throw StoreError("SQLite " + name_ + ": read-only"); }
    std::vector<Record> Query(const Filter& filter) override
    {
        std::vector<Record> all;
        for (auto& [n, store] : members_)
            for (auto& r : store->Query(filter)) {
                r.id += n * kChainIdStep;
                all.push_back(std::move(r));
            }
        std::stable_sort(all.begin(), all.end(), [](const Record& a, const Record& b) {
            return a.timeMs != b.timeMs ? a.timeMs > b.timeMs : a.id > b.id;
        });
        if (filter.limit > 0 && all.size() > filter.limit) all.resize(filter.limit);
        return all;
    }
    void Each(const Filter& filter, const std::function<void(const Record&)>& each) override
    {
        // One file (the usual case) is read as it goes; several are merged.
        if (members_.size() != 1) {
            Store::Each(filter, each);
            return;
        }
        const std::int64_t offset = members_.front().first * kChainIdStep;
        members_.front().second->Each(filter, [&](const Record& r) {
            Record shifted = r;
            shifted.id += offset;
            each(shifted);
        });
    }
    std::optional<Record> Find(std::int64_t id) override
    {
        for (auto& [n, store] : members_)
            if (id / kChainIdStep == n) {
                auto r = store->Find(id % kChainIdStep);
                if (r) r->id = id;
                return r;
            }
        return std::nullopt;
    }
    std::vector<MeasurementStats> MeasurementSummary(const Filter& filter) override
    {
        std::vector<MeasurementStats> all;
        for (auto& [n, store] : members_)
            for (const auto& stats : store->MeasurementSummary(filter)) {
                const auto it = std::find_if(all.begin(), all.end(),
                                             [&](const MeasurementStats& s) { return s.name == stats.name; });
                if (it == all.end()) all.push_back(stats);
                else it->Merge(stats);
            }
        return all;
    }
    std::string Name() const override { return name_; }
    // The counts live in the file the station writes: the chain's first.
    std::vector<FixtureCount> Fixtures(const std::string& station) override
    {
        return members_.empty() ? std::vector<FixtureCount>() : members_.front().second->Fixtures(station);
    }

private:
    std::string name_;
    std::vector<std::pair<int, std::unique_ptr<SqliteStore>>> members_;
};

} // namespace

std::unique_ptr<Store> OpenChainForReading(const std::string& path, std::vector<std::string>* skipped)
{
    auto chain = std::make_unique<ChainReader>(path);
    for (int n = 0; n < kChainLength; ++n) {
        const std::string file = ChainFile(path, n);
        std::error_code ec;
        // A missing file does not end the search, so those after a gap are still read.
        if (!std::filesystem::exists(file, ec)) continue;
        try {
            chain->Join(n, std::make_unique<SqliteStore>(file, SqliteStore::Mode::Read));
        } catch (const StoreError& e) {
            if (skipped) skipped->push_back(file + " (" + e.what() + ")");
        }
    }
    // Never null: with no file to read the chain is empty, and Query and Find give nothing.
    return chain;
}

} // namespace vorlo::history
