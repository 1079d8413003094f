#pragma once

#include "link/ftdi_driver.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vorlo {

// The open ports of a real driver, each known to its callers by a handle
// that is the port's address: a handle from an earlier, closed port finds
// nothing, so a stale handle fails its call instead of reaching another
// adapter. Guarded, since the slots of a station use one driver type from
// many threads (each handle stays on one thread; the table is shared).
template <class Port>
class HandleTable {
public:
    FtHandle Add(std::unique_ptr<Port> port)
    {
        const FtHandle handle = HandleOf(*port);
        std::lock_guard lock(mutex_);
        open_.push_back(std::move(port));
        return handle;
    }

    Port* Find(FtHandle handle)
    {
        std::lock_guard lock(mutex_);
        const auto it = Locate(handle);
        return it == open_.end() ? nullptr : it->get();
    }

    // The port, out of the table: the caller closes it.
    std::unique_ptr<Port> Remove(FtHandle handle)
    {
        std::lock_guard lock(mutex_);
        const auto it = Locate(handle);
        if (it == open_.end()) return nullptr;
        std::unique_ptr<Port> port = std::move(*it);
        open_.erase(it);
        return port;
    }

    // Every port, out of the table (a driver that goes away closes them).
    std::vector<std::unique_ptr<Port>> RemoveAll()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(open_, {});
    }

    // Calls visit on each port under the table's guard.
    template <class Visit>
    void ForEach(Visit visit)
    {
        std::lock_guard lock(mutex_);
        for (auto& p : open_) visit(*p);
    }

    static FtHandle HandleOf(const Port& port) { return reinterpret_cast<FtHandle>(&port); }

private:
    auto Locate(FtHandle handle)
    {
        return std::find_if(open_.begin(), open_.end(), [&](const auto& p) { return HandleOf(*p) == handle; });
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Port>> open_;
};

} // namespace vorlo
