// vorlo-usb-emulator [--scenario FILE] [--stats] [--verbose] -- COMMAND [ARGS...]
//
// Runs COMMAND with the scenario's adapters emulated at the kernel's USB
// interface (umockdev), so the unchanged program talks to them through the
// real libusb and libftdi1. Exits with the command's status.
#include "sim/simulator.h"
#include "sim/sim_driver.h"
#include "usbemu/spawn_clock.h"
#include "usbemu/usb_testbed.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <umockdev.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: vorlo-usb-emulator [--scenario FILE] [--stats] [--verbose] -- COMMAND [ARGS...]\n");
    return 2;
}

std::string Joined(const std::vector<std::string>& parts, const char* sep)
{
    std::string s;
    for (const auto& p : parts) {
        if (p.empty()) continue;
        if (!s.empty()) s += sep;
        s += p;
    }
    return s;
}

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The environment of the command: umockdev's preload library (our open
// guard first, so it sees the open before umockdev redirects it) and the test
// bed; ASan must not insist on coming first in the preload order.
std::vector<std::string> ChildEnvironment(const vorlo::usbemu::UsbTestbed& bed)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv = *e;
        const std::string name = kv.substr(0, kv.find('='));
        if (name == "LD_PRELOAD" || name == "UMOCKDEV_DIR" || name == "ASAN_OPTIONS" || name == "VORLO_USBEMU_DENY" ||
            name == "VORLO_USBEMU_PRELOADED")
            continue;
        env.push_back(kv);
    }
    env.push_back("LD_PRELOAD=" + Joined({VORLO_USBEMU_OPEN_GUARD, Env("LD_PRELOAD")}, ":"));
    env.push_back("UMOCKDEV_DIR=" + bed.RootDir());
    env.push_back("ASAN_OPTIONS=" + Joined({Env("ASAN_OPTIONS"), "verify_asan_link_order=0"}, ":"));
    env.push_back("VORLO_USBEMU_DENY=" + Joined(bed.DeniedNodes(), ":"));
    return env;
}

struct Run {
    GMainLoop* loop = nullptr;
    int status = 0;
};

void OnChildExit(GPid, gint status, gpointer data)
{
    auto* run = static_cast<Run*>(data);
    run->status = status;
    g_main_loop_quit(run->loop);
}

// The test bed's own uevents are built from its sysfs tree, which only the
// preload library shows to this process: run under it, as umockdev-wrapper
// would.
void RunUnderPreload(char** argv)
{
    if (Env("VORLO_USBEMU_PRELOADED") == "1") return;
    setenv("VORLO_USBEMU_PRELOADED", "1", 1);
    setenv("LD_PRELOAD", Joined({"libumockdev-preload.so.0", Env("LD_PRELOAD")}, ":").c_str(), 1);
    setenv("ASAN_OPTIONS", Joined({Env("ASAN_OPTIONS"), "verify_asan_link_order=0"}, ":").c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("vorlo-usb-emulator: cannot restart under umockdev's preload library");
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    RunUnderPreload(argv);
    std::string scenario;
    bool stats = false;
    bool verbose = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--scenario" && i + 1 < argc) scenario = argv[++i];
        else if (a.rfind("--scenario=", 0) == 0) scenario = a.substr(11);
        else if (a == "--stats") stats = true;
        else if (a == "--verbose") verbose = true;
        else return Usage();
    }
    if (i >= argc) return Usage();

    vorlo::usbemu::SpawnClock clock;
    vorlo::sim::LoadResult loaded = vorlo::sim::LoadSimulator(scenario, clock);
    if (!loaded.driver) {
        std::fprintf(stderr, "vorlo-usb-emulator: %s\n", loaded.error.c_str());
        return 2;
    }
    auto& sim = static_cast<vorlo::sim::SimDriver&>(*loaded.driver);
    vorlo::usbemu::UsbTestbed bed(sim, clock);
    bed.Server().SetVerbose(verbose);

    std::vector<std::string> env = ChildEnvironment(bed);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Ctrl-C reaches the command too; the emulator stays until it has gone.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    // The scenario's time starts when the program first opens an adapter,
    // as a --sim run's starts when it loads the scenario just before its
    // first search: the program's own start-up (slow under the sanitizers)
    // does not count.
    bed.Server().OnFirstOpen([&clock, &bed] {
        clock.Start();
        bed.ScheduleHotplug();
    });
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("vorlo-usb-emulator: fork");
        return 1;
    }
    if (pid == 0) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        execvpe(argv[i], argv + i, envp.data());
        std::fprintf(stderr, "vorlo-usb-emulator: cannot run %s: %s\n", argv[i], std::strerror(errno));
        _exit(127);
    }
    Run run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    g_child_watch_add(pid, OnChildExit, &run);
    g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);

    if (stats) {
        std::fprintf(stderr, "vorlo-usb-emulator: %lu ioctls, %lu URBs\n", bed.Server().Ioctls(), bed.Server().Urbs());
        // One line per chip, for scripts: bulk IN completions over the run,
        // the most of them in one exchange, and the longest the newest byte
        // of a completion had waited in the chip.
        for (const auto& s : bed.Server().ChipStats())
            std::fprintf(stderr, "vorlo-usb-emulator: bulk-in %lu, most-in-one-exchange %lu, longest-lag-ms %.1f\n",
                         s.transfers, s.mostInOneExchange, s.longestLagMs);
    }
    if (WIFEXITED(run.status)) return WEXITSTATUS(run.status);
    if (WIFSIGNALED(run.status)) return 128 + WTERMSIG(run.status);
    return 1;
}
