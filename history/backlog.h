#pragma once

#include "history/sqlite_store.h"

#include <chrono>
#include <string>
#include <vector>

namespace vorlo::history {

struct BacklogReport {
    std::size_t sent = 0; // stored by the shared store now
    // Sent before, by this station or a copy of its files, and stored then:
    // the store kept its own and took nothing new.
    std::size_t alreadyStored = 0;
    // One line per record the shared store refused (put aside in its file's
    // table quarantine), naming its uid and why.
    std::vector<std::string> rejected;
    // Files of the chain whose backlog could not be read or emptied now.
    std::vector<std::string> skipped;
};

// Sends one file's backlog to the shared store, in chunks, each removed here
// only after the store committed it. A chunk the store already holds (sent
// before its removal here was recorded) is taken there as done, by uid, so
// nothing is stored twice. A chunk refused for a record's content goes row
// by row: the refused record is put aside, the others go out. Throws
// StoreUnreachable (and other StoreErrors) for the caller to keep the rest.
// No chunk is started after the deadline: a run that found a large backlog
// sends part of it and leaves the rest to the next.
using Deadline = std::chrono::steady_clock::time_point;
void SendBacklog(SqliteStore& local, Store& shared, BacklogReport& report, Deadline deadline = Deadline::max());

// What a run that read the shared store did with the backlog, for the
// user: how many were stored, how many the store held already. Empty when
// there was no backlog.
std::vector<std::string> BacklogLines(const BacklogReport& report, const std::string& sharedName);

// The same for every file of the chain of path (NAME.sqlite, NAME.1.sqlite,
// ...): whatever went to a later file while an earlier one was unusable.
BacklogReport SendBacklogChain(const std::string& path, Store& shared, Deadline deadline = Deadline::max());

} // namespace vorlo::history
