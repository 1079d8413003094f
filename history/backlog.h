#pragma once

#include "history/sqlite_store.h"

namespace vorlo::history {

// Sends the station's backlog to the shared store, in chunks, each removed
// here only after the store committed it. A chunk the store already holds
// (sent before its removal here was recorded) is taken there as done, by
// uid, so nothing is stored twice. Returns how many records went out.
std::size_t SendBacklog(SqliteStore& local, Store& shared);

} // namespace vorlo::history
