#pragma once

#include "history/store.h"
#include "history/store_location.h"

#include <memory>
#include <string>
#include <vector>

namespace vorlo::history {

// Opens the store a location names (a file: the first usable one of its
// chain, see OpenLocalStore; skipped names those passed over). Throws
// StoreError, also for a kind this build lacks.
std::unique_ptr<Store> OpenStore(const StoreLocation& location, std::vector<std::string>* skipped = nullptr);

// The store to read: a file location as every file of its chain, read-only
// and without a schema statement (see OpenChainForReading).
std::unique_ptr<Store> OpenForReading(const StoreLocation& location, std::vector<std::string>* skipped = nullptr);

// Creates or upgrades the tables of the store (`vorlo history migrate`, run
// once by the owner of a shared store); returns the schema version it now
// has. Throws StoreError.
int MigrateStore(const StoreLocation& location);

// Which store kinds this build has; the Windows build has no PostgreSQL, and
// SQLite only when built with its amalgamation. Without SQLite nothing is
// recorded unless asked for, and asking is an error.
bool HasPostgres();
bool HasSqlite();

// The location for messages, logs and JSON: a file path, or a PostgreSQL
// URL's host, port, database and user only (never a password).
std::string RedactedLocation(const StoreLocation& location);

// What to say once about a location before using it: a password in the URL,
// TLS that a URL turned off for a remote server.
std::vector<std::string> LocationWarnings(const StoreLocation& location);

} // namespace vorlo::history
