/*
 * Turns a parsed StoreLocation into a store opened for writing, reading or migrating, and into
 * text for messages. The location's kind picks the branch, and build macros decide whether the
 * PostgreSQL branch exists at all. The SQLite calls are compiled either way and throw at run time
 * when the library is left out.
 */
#include "history/store_factory.h"

#include "common/translate.h"
#include "history/schema.h"
#include "history/sqlite_store.h"
#ifdef VORLO_HISTORY_POSTGRES
#include "history/postgres_store.h"
#include "history/postgres_url.h"
#endif

namespace vorlo::history {

bool HasPostgres()
{
#ifdef VORLO_HISTORY_POSTGRES
    return true;
#else
    return false;
#endif
}

bool HasSqlite()
{
#ifdef VORLO_HISTORY_SQLITE
    return true;
#else
    return false;
#endif
}

std::unique_ptr<Store> OpenStore(const StoreLocation& location, std::vector<std::string>* skipped)
{
    switch (location.kind) {
    case StoreLocation::Kind::Sqlite:
        return OpenLocalStore(location.target, skipped);
    case StoreLocation::Kind::Postgres:
#ifdef VORLO_HISTORY_POSTGRES
        return std::make_unique<PostgresStore>(location.target);
#else
        throw StoreError(Tr("PostgreSQL gibt es in dieser Ausgabe nicht (nur unter Linux); "
                            "der Verlauf geht in eine SQLite-Datei"));
#endif
    case StoreLocation::Kind::Off:
        break;
    }
    throw StoreError(Tr("Verlauf ist ausgeschaltet (--history off)"));
}

int MigrateStore(const StoreLocation& location)
{
#ifdef VORLO_HISTORY_POSTGRES
    if (location.kind == StoreLocation::Kind::Postgres) {
        PostgresStore store(location.target, PostgresStore::Purpose::Migrate);
        return kSchemaVersion;
    }
#endif
    if (location.kind == StoreLocation::Kind::Sqlite) {
        // Only the station's own file may have its folder made. The paths are compared as text, so
        // another spelling of the same path gets plain Write and needs its folder in place.
        const auto mode = location.target == DefaultHistoryFile() ? SqliteStore::Mode::WriteCreatingFolder
                                                                  : SqliteStore::Mode::Write;
        // Opening is the migration: the SqliteStore constructor brings the schema up to date, and
        // the returned store is dropped at once.
        OpenLocalStore(location.target, nullptr, mode);
        return kSchemaVersion;
    }
    // Reached for Off, and for PostgreSQL in a build without it; OpenStore throws for both.
    return OpenStore(location) ? kSchemaVersion : 0;
}

std::unique_ptr<Store> OpenForReading(const StoreLocation& location, std::vector<std::string>* skipped)
{
    if (location.kind == StoreLocation::Kind::Sqlite) return OpenChainForReading(location.target, skipped);
    return OpenStore(location, skipped);
}

std::string RedactedLocation(const StoreLocation& location)
{
#ifdef VORLO_HISTORY_POSTGRES
    if (location.kind == StoreLocation::Kind::Postgres) return RedactedUrl(location.target);
#endif
    return location.target;
}

} // namespace vorlo::history

namespace vorlo::history {

std::vector<std::string> LocationWarnings(const StoreLocation& location)
{
#ifdef VORLO_HISTORY_POSTGRES
    PgUrl parsed;
    // A URL that does not parse gives no warnings here.
    if (location.kind == StoreLocation::Kind::Postgres && ParsePgUrl(location.target, parsed, nullptr))
        return PgUrlWarnings(parsed, PgDisplayName(parsed));
#else
    (void)location;
#endif
    return {};
}

} // namespace vorlo::history
