#include "history/backlog.h"

namespace vorlo::history {

std::size_t SendBacklog(SqliteStore& local, Store& shared)
{
    constexpr std::size_t kChunk = 500;
    std::size_t sent = 0;
    for (;;) {
        const auto chunk = local.Backlog(kChunk);
        if (chunk.empty()) return sent;
        shared.Add(chunk);
        local.RemoveFromBacklog(chunk);
        sent += chunk.size();
    }
}

} // namespace vorlo::history
