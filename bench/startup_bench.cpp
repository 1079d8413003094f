// Start-up of the window program against an empty Qt window, side by side:
// the time from exec to the first top-level window mapped on the X server,
// the runs of the two programs taking turns, median of several runs each, and
// the ratio of the medians. Peak resident memory is reported as well.
//
//   xvfb-run -a startup_bench [--runs N] PATH/TO/empty_window PATH/TO/vorlo-manager [ARGS...]
//
// Needs an X display (Xvfb): "mapped" is what the X server says, so no
// program needs to report itself. Each run gets a fresh preferences store,
// so every run is a first start.

#include <xcb/xcb.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Run {
    double mappedMs = -1.0; // -1: no window within the time limit
    double peakMb = 0.0;
};

constexpr double kTargetRatio = 1.5;
constexpr int kLimitMs = 20000;

// Watches the root window for the first window mapped after Start().
class MapWatch {
public:
    MapWatch()
    {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_)) {
            std::fprintf(stderr, "startup_bench: no X display; run it under xvfb-run -a\n");
            std::exit(2);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(conn_);
    }
    ~MapWatch() { xcb_disconnect(conn_); }

    void Drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) std::free(e);
    }

    // Milliseconds from start to the first MapNotify, or -1.
    double WaitForMap(std::chrono::steady_clock::time_point start)
    {
        pollfd pfd{xcb_get_file_descriptor(conn_), POLLIN, 0};
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
                const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
                std::free(e);
                if (mapped)
                    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
            const auto spent = std::chrono::steady_clock::now() - start;
            const int left = kLimitMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
            if (left <= 0 || poll(&pfd, 1, left) <= 0) return -1.0;
        }
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
};

Run RunOnce(MapWatch& watch, const std::vector<std::string>& command)
{
    Run run;
    watch.Drain();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    run.mappedMs = watch.WaitForMap(start);
    kill(pid, SIGTERM);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    return run;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 9;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first + 1 >= argc) {
        std::fprintf(stderr, "usage: %s [--runs N] PATH/TO/empty_window PATH/TO/vorlo-manager [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> empty{argv[first]};
    const std::vector<std::string> manager(argv + first + 1, argv + argc);

    char config[] = "/tmp/vorlo-startup-XXXXXX";
    if (mkdtemp(config) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    setenv("XDG_CONFIG_HOME", config, 1);
    const std::string clear = std::string("rm -rf '") + config + "'/*";

    MapWatch watch;
    // One run of each to warm the file cache; not counted.
    RunOnce(watch, empty);
    RunOnce(watch, manager);
    std::vector<double> emptyMs, managerMs, managerMb;
    for (int i = 0; i < runs; ++i) {
        std::system(clear.c_str());
        const Run e = RunOnce(watch, empty);
        std::system(clear.c_str());
        const Run m = RunOnce(watch, manager);
        if (e.mappedMs < 0 || m.mappedMs < 0) {
            std::fprintf(stderr, "run %d: no window mapped within %d ms\n", i + 1, kLimitMs);
            return 1;
        }
        std::printf("run %d: empty window %.1f ms, vorlo-manager %.1f ms (peak RSS %.1f MB)\n", i + 1, e.mappedMs,
                    m.mappedMs, m.peakMb);
        emptyMs.push_back(e.mappedMs);
        managerMs.push_back(m.mappedMs);
        managerMb.push_back(m.peakMb);
    }
    std::system((std::string("rm -rf '") + config + "'").c_str());

    const double e = Median(emptyMs), m = Median(managerMs);
    std::printf("start to first mapped window, median of %d: empty Qt window %.1f ms, vorlo-manager %.1f ms; "
                "ratio %.2f (target <= %.1f)\n",
                runs, e, m, m / e, kTargetRatio);
    std::printf("vorlo-manager peak resident memory: median %.1f MB\n", Median(managerMb));
    return 0;
}
