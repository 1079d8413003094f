#include "history/sqlite_store.h"

#include "history/schema.h"

#include <sqlite3.h>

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
            if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) {
                row.emplace_back();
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

bool Unusable(int code)
{
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_READONLY ||
           primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

[[noreturn]] void Throw(sqlite3* db, const std::string& what)
{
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

// Rolls back unless committed, so an error leaves the file as it was.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) { Exec(db, "BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit()
    {
        Exec(db_, "COMMIT");
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

} // namespace

SqliteStore::SqliteStore(const std::string& path) : path_(path)
{
    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string text = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw UnusableFile("SQLite open: " + text);
    }
    try {
        if (sqlite3_db_readonly(db_, "main") == 1) throw UnusableFile("SQLite open: read-only");
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
        // The first statement reads the header: a file that is no database
        // is told apart here, before anything is written to it.
        Exec(db_, "PRAGMA journal_mode=WAL");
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
        t.Commit();
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

std::size_t SqliteStore::Insert(const char* table, const std::vector<Record>& records)
{
    Transaction t(db_);
    Prepared s(db_, InsertSql(Dialect::Sqlite, table));
    std::size_t added = 0;
    for (const auto& r : records) {
        s.Bind(ToParams(r));
        s.Step();
        added += static_cast<std::size_t>(sqlite3_changes(db_));
    }
    t.Commit();
    return added;
}

std::size_t SqliteStore::Add(const std::vector<Record>& records) { return Insert("records", records); }

void SqliteStore::AddToBacklog(const std::vector<Record>& records) { Insert("backlog", records); }

std::vector<Record> SqliteStore::Query(const Filter& filter)
{
    const auto q = QuerySql(Dialect::Sqlite, filter);
    Prepared s(db_, q.sql);
    s.Bind(q.params);
    std::vector<Record> out;
    while (s.Step()) out.push_back(FromRow(s.Row()));
    return out;
}

std::optional<Record> SqliteStore::Find(std::int64_t id)
{
    const auto q = FindSql(Dialect::Sqlite, id);
    Prepared s(db_, q.sql);
    s.Bind(q.params);
    if (!s.Step()) return std::nullopt;
    return FromRow(s.Row());
}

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

std::unique_ptr<SqliteStore> OpenLocalStore(const std::string& path, std::vector<std::string>* skipped)
{
    const std::filesystem::path first(path);
    std::string lastError;
    for (int n = 0; n < 10; ++n) {
        std::filesystem::path candidate = first;
        if (n > 0)
            candidate = first.parent_path() /
                        (first.stem().string() + "." + std::to_string(n) + first.extension().string());
        try {
            return std::make_unique<SqliteStore>(candidate.string());
        } catch (const UnusableFile& e) {
            if (skipped) skipped->push_back(candidate.string() + " (" + e.what() + ")");
            lastError = e.what();
        }
    }
    throw StoreError(lastError);
}

} // namespace vorlo::history
