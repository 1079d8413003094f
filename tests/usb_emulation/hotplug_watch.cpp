// Run under vorlo-usb-emulator with scenarios/hotplug.json: the real libftdi1
// backend watches for adapters, and each change of the scenario must reach
// its callback from libusb's hot-plug path (not from a rescan of ours) soon
// after the scenario's time, with the device list showing the change.
// Meanwhile a link exchanges a frame: the backend's synchronous transfers
// must go on while the watch's thread handles libusb's events. Exits 0 when
// both changes were seen and the frame came back, 1 with the reason
// otherwise.

#include "common/clock.h"
#include "common/log_sink.h"
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/libftdi_driver.h"
#include "link/link_channel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

struct Events {
    std::mutex lock;
    std::condition_variable cv;
    int calls = 0;
};

std::vector<std::uint32_t> PortIds(vorlo::FtdiDriver& driver)
{
    std::vector<vorlo::AdapterEntry> list;
    vorlo::EnumerateAdapters(driver, vorlo::kSearchLimit, list);
    std::vector<std::uint32_t> ids;
    for (const auto& e : list) ids.push_back(e.portId);
    return ids;
}

std::string Text(const std::vector<std::uint32_t>& ids)
{
    std::string s = "[";
    for (const auto id : ids) s += (s.size() > 1 ? " " : "") + std::to_string(id);
    return s + "]";
}

// Waits for callbacks until the list is the expected one; the list is read
// only after a callback, so a change seen here came through the watch. The
// scenario's change plus a second is the limit: the station's own rescan
// would find it by then anyway.
bool SeenByWatch(vorlo::FtdiDriver& driver, Events& events, Steady::time_point limit,
                 const std::vector<std::uint32_t>& expected, const char* what)
{
    std::vector<std::uint32_t> ids;
    int handled = 0;
    for (;;) {
        {
            std::unique_lock guard(events.lock);
            if (!events.cv.wait_until(guard, limit, [&] { return events.calls > handled; })) break;
            handled = events.calls;
        }
        ids = PortIds(driver);
        if (ids == expected) return true;
    }
    std::fprintf(stderr, "hotplug_watch: %s: expected a hot-plug event and the list %s within 1 s, got %d event(s), list %s\n",
                 what, Text(expected).c_str(), handled, Text(ids).c_str());
    return false;
}

} // namespace

int main()
{
    vorlo::RealClock clock;
    vorlo::LibFtdiDriver driver(clock, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    Events events;
    if (!driver.WatchDeviceChanges([&events] {
            std::lock_guard guard(events.lock);
            ++events.calls;
            events.cv.notify_all();
        })) {
        std::fprintf(stderr, "hotplug_watch: WatchDeviceChanges: expected a watch on libusb's hot-plug events, got none\n");
        return 1;
    }
    // The scenario's time starts with the first open of an adapter.
    const auto before = PortIds(driver);
    const auto start = Steady::now();
    if (before != std::vector<std::uint32_t>{2001}) {
        std::fprintf(stderr, "hotplug_watch: first search: expected [2001], got %s\n", Text(before).c_str());
        return 1;
    }
    // The device echoes every frame.
    vorlo::NullLog log;
    vorlo::LinkEnv env(driver, clock, log);
    const vorlo::FtHandle link = vorlo::OpenLink(env, 2001, vorlo::kLinkBaud);
    const std::uint8_t frame[3] = {0x01, 0x02, 0x03};
    std::uint8_t echo[3] = {};
    const bool up = link != 0 && vorlo::CommandModePowerUp(env, link).ok();
    const int written = up ? vorlo::LinkWrite(env, link, frame, 3) : -1;
    const int got = written == 0 ? vorlo::LinkRead(env, link, echo, 3) : -1;
    if (link != 0) vorlo::CloseLink(env, link);
    if (got != 3 || !std::equal(frame, frame + 3, echo)) {
        std::fprintf(stderr, "hotplug_watch: link to 2001 while watching: expected the frame's echo, got %d byte(s)%s\n",
                     got, link == 0 ? " (no link)" : "");
        return 1;
    }
    using std::chrono::milliseconds;
    if (!SeenByWatch(driver, events, start + milliseconds(700 + 1000), {2002, 2001}, "plugged in at 700 ms"))
        return 1;
    if (!SeenByWatch(driver, events, start + milliseconds(2500 + 1000), {2002}, "pulled out at 2500 ms")) return 1;
    if (driver.WatchDeviceChanges({})) {
        std::fprintf(stderr, "hotplug_watch: stopping the watch: expected false, got true\n");
        return 1;
    }
    return 0;
}
