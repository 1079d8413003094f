#include "cli/interrupt.h"

#include <array>
#include <atomic>
#include <csignal>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace vorlo::cli {

namespace {

std::atomic<int> gSignal{0};
std::atomic<bool> gInterrupted{false};
// Ctrl-C and SIGTERM as they come: a station stops taking units at the
// first and interrupts the running ones at the second.
std::atomic<int> gStopRequests{0};

extern "C" void OnSignal(int signal)
{
    gSignal.store(signal);
    gInterrupted.store(true);
    if (signal == SIGINT || signal == SIGTERM) gStopRequests.fetch_add(1);
}

#if defined(_WIN32)
void (*gPreviousInt)(int) = SIG_DFL;
void (*gPreviousTerm)(int) = SIG_DFL;
#else
// SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ
constexpr std::array<int, 5> kSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
std::array<struct sigaction, kSignals.size()> gPrevious{};
#endif

} // namespace

InterruptGuard::InterruptGuard([[maybe_unused]] bool finishDeviceWork)
{
    gSignal.store(0);
    gInterrupted.store(false);
    gStopRequests.store(0);
#if defined(_WIN32)
    gPreviousInt = std::signal(SIGINT, OnSignal);
    gPreviousTerm = std::signal(SIGTERM, OnSignal);
#else
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        const int signal = kSignals[i];
        // Without SA_RESTART: a question waiting for its answer returns at
        // once instead of reading on after Ctrl-C.
        struct sigaction action {};
        const bool lostTerminal = signal == SIGHUP || signal == SIGPIPE;
        action.sa_handler = signal == SIGXFSZ || (lostTerminal && finishDeviceWork) ? SIG_IGN : OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(signal, &action, &gPrevious[i]);
    }
#endif
}

InterruptGuard::~InterruptGuard()
{
#if defined(_WIN32)
    // SIG_ERR reports a failed call and is no handler to go back to, so the default takes its
    // place.
    std::signal(SIGINT, gPreviousInt == SIG_ERR ? SIG_DFL : gPreviousInt);
    std::signal(SIGTERM, gPreviousTerm == SIG_ERR ? SIG_DFL : gPreviousTerm);
#else
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
#endif
}

void IgnoreStopSignals()
{
#if defined(_WIN32)
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
#else
    for (const int signal : kSignals) {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
#endif
}

bool Interrupted() { return gInterrupted.load(); }

int StopRequests() { return gStopRequests.load(); }

const std::atomic<bool>& InterruptFlag() { return gInterrupted; }

bool ReaderLeft()
{
#if defined(_WIN32)
    return false;
#else
    return gInterrupted.load() && gSignal.load() == SIGPIPE;
#endif
}

const char* InterruptSignalName()
{
    switch (gSignal.load()) {
    case SIGTERM:
        return "SIGTERM";
#if !defined(_WIN32)
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
#endif
    default:
        // Also the answer when no signal has arrived, so it means something only after
        // Interrupted() is true.
        return "SIGINT";
    }
}

} // namespace vorlo::cli
