/*
 * Moves records held back in local SQLite files to the shared store and words the outcome for the
 * user. SendBacklogChain opens the files one after another and passes each to SendBacklog, which
 * works in chunks and turns to SendOneByOne when a chunk is rejected. One BacklogReport collects
 * the counts and texts across the files.
 */
#include "history/backlog.h"

#include "common/translate.h"

#include <algorithm>
#include <filesystem>

namespace vorlo::history {

namespace {

void SendOneByOne(SqliteStore& local, Store& shared, const std::vector<Record>& chunk, BacklogReport& report)
{
    for (const auto& r : chunk) {
        try {
            const bool added = shared.Add({r}) > 0;
            // Must come after Add: a stop between the two only means the record is sent again and
            // then counted as already stored.
            local.RemoveFromBacklog({r});
            ++(added ? report.sent : report.alreadyStored);
        } catch (const RecordRejected& e) {
            // The record has to leave the backlog here, or SendBacklog would fetch it again on its
            // next pass.
            local.Quarantine(r);
            report.rejected.push_back(
                Format(Tr("Verlauf: %s hat den Eintrag %s abgelehnt (%s); er liegt in %s (Tabelle quarantine) und "
                          "wird nicht mehr gesendet")
                           .c_str(),
                       shared.Name().c_str(), r.uid.c_str(), e.what(), local.Name().c_str()));
        }
    }
}

} // namespace

void SendBacklog(SqliteStore& local, Store& shared, BacklogReport& report, Deadline deadline)
{
    constexpr std::size_t kChunk = 200;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto chunk = local.Backlog(kChunk);
        if (chunk.empty()) return;
        std::size_t added = 0;
        try {
            // The cap keeps the subtraction below from wrapping around. With 200 records sent and
            // 150 of them new, 50 count as already stored.
            added = std::min(shared.Add(chunk), chunk.size());
        } catch (const RecordRejected&) {
            // This pass does not look at the deadline, so a chunk once begun is worked through to
            // its end unless a store error stops it.
            SendOneByOne(local, shared, chunk, report);
            continue;
        }
        local.RemoveFromBacklog(chunk);
        report.sent += added;
        report.alreadyStored += chunk.size() - added;
    }
}

std::vector<std::string> BacklogLines(const BacklogReport& report, const std::string& sharedName)
{
    std::vector<std::string> lines;
    if (report.sent == 1) lines.push_back(Tr("Verlauf: 1 zurückgehaltener Eintrag gesendet"));
    else if (report.sent > 1)
        lines.push_back(Format(Tr("Verlauf: %zu zurückgehaltene Einträge gesendet").c_str(), report.sent));
    if (report.alreadyStored == 1)
        lines.push_back(Format(Tr("Verlauf: 1 zurückgehaltener Eintrag war schon in %s").c_str(), sharedName.c_str()));
    else if (report.alreadyStored > 1)
        lines.push_back(Format(Tr("Verlauf: %zu zurückgehaltene Einträge waren schon in %s").c_str(),
                               report.alreadyStored, sharedName.c_str()));
    return lines;
}

BacklogReport SendBacklogChain(const std::string& path, Store& shared, Deadline deadline)
{
    BacklogReport report;
    for (int n = 0; n < kChainLength; ++n) {
        const std::string file = ChainFile(path, n);
        std::error_code ec;
        // With the error code, exists does not throw; a file that cannot be checked is passed over
        // like a missing one. The loop goes on, since a later file may exist without an earlier
        // one.
        if (!std::filesystem::exists(file, ec)) continue;
        std::unique_ptr<SqliteStore> local;
        try {
            local = std::make_unique<SqliteStore>(file);
        } catch (const UnusableFile&) {
            continue; // holds no backlog that could be read; said where it was passed over
        } catch (const StoreError& e) {
            report.skipped.push_back(e.what());
            continue;
        }
        // Once the deadline has passed this returns at once, so the remaining files are opened but
        // nothing more is sent.
        SendBacklog(*local, shared, report, deadline);
    }
    return report;
}

} // namespace vorlo::history
