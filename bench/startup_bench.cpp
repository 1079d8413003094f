// Start-up of the window program: time from exec to the first shown main
// window, and the peak resident memory of the whole run, median of several
// runs. The program is started with --quit-after-show, which prints "shown"
// once the window is up and then leaves.
//
//   startup_bench [--runs N] PATH/TO/vorlo-manager [ARGS...]
//
// Without a display the Qt offscreen platform is used. Each run gets a fresh
// preferences store, so every run is a first start.

#include <sys/resource.h>
#include <sys/wait.h>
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
    double shownMs = -1.0; // -1: the window never reported itself
    double peakMb = 0.0;
    int status = 0;
};

constexpr double kTargetMs = 300.0;
constexpr double kTargetMb = 60.0;

Run RunOnce(const std::vector<std::string>& command)
{
    Run run;
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    close(fds[1]);
    std::string seen;
    char buf[256];
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        seen.append(buf, static_cast<size_t>(n));
        if (run.shownMs < 0 && seen.find("shown\n") != std::string::npos) {
            run.shownMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                              .count();
        }
    }
    close(fds[0]);
    struct rusage usage {};
    wait4(pid, &run.status, 0, &usage);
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
    int runs = 7;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--runs N] PATH/TO/vorlo-manager [ARGS...]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> command(argv + first, argv + argc);
    command.push_back("--quit-after-show");

    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char config[] = "/tmp/vorlo-startup-XXXXXX";
    if (mkdtemp(config) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    setenv("XDG_CONFIG_HOME", config, 1);

    // One run to warm the file cache; it is not counted.
    RunOnce(command);
    std::vector<double> times;
    std::vector<double> peaks;
    for (int i = 0; i < runs; ++i) {
        // A first start every time.
        std::system((std::string("rm -rf '") + config + "'/*").c_str());
        const Run r = RunOnce(command);
        if (r.shownMs < 0 || !WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
            std::fprintf(stderr, "run %d: the window did not come up (status %d)\n", i + 1, r.status);
            return 1;
        }
        std::printf("run %d: shown after %.1f ms, peak RSS %.1f MB\n", i + 1, r.shownMs, r.peakMb);
        times.push_back(r.shownMs);
        peaks.push_back(r.peakMb);
    }
    std::system((std::string("rm -rf '") + config + "'").c_str());

    const double t = Median(times);
    const double m = Median(peaks);
    std::printf("start-up to shown window: median %.1f ms (min %.1f, max %.1f) over %d runs; "
                "target < %.0f ms, ratio %.2f\n",
                t, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), runs, kTargetMs, t / kTargetMs);
    std::printf("peak resident memory: median %.1f MB; target < %.0f MB, ratio %.2f\n", m, kTargetMb,
                m / kTargetMb);
    return 0;
}
