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

// Which store kinds this build has; the Windows build has no PostgreSQL, and
// SQLite only when built with its amalgamation. Without SQLite nothing is
// recorded unless asked for, and asking is an error.
bool HasPostgres();
bool HasSqlite();

// The location for messages, without a password.
std::string RedactedLocation(const StoreLocation& location);

} // namespace vorlo::history
