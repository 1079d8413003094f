#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace vorlo::cli {

namespace {

std::atomic<int> gSignal{0};
std::atomic<bool> gInterrupted{false};

extern "C" void OnSignal(int signal)
{
    gSignal.store(signal);
    gInterrupted.store(true);
}

#if defined(_WIN32)
void (*gPreviousInt)(int) = SIG_DFL;
void (*gPreviousTerm)(int) = SIG_DFL;
#else
struct sigaction gPreviousInt {};
struct sigaction gPreviousTerm {};
#endif

} // namespace

InterruptGuard::InterruptGuard()
{
    gSignal.store(0);
    gInterrupted.store(false);
#if defined(_WIN32)
    gPreviousInt = std::signal(SIGINT, OnSignal);
    gPreviousTerm = std::signal(SIGTERM, OnSignal);
#else
    // Without SA_RESTART: a question waiting for its answer returns at once
    // instead of reading on after Ctrl-C.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &gPreviousInt);
    sigaction(SIGTERM, &action, &gPreviousTerm);
#endif
}

InterruptGuard::~InterruptGuard()
{
#if defined(_WIN32)
    std::signal(SIGINT, gPreviousInt == SIG_ERR ? SIG_DFL : gPreviousInt);
    std::signal(SIGTERM, gPreviousTerm == SIG_ERR ? SIG_DFL : gPreviousTerm);
#else
    sigaction(SIGINT, &gPreviousInt, nullptr);
    sigaction(SIGTERM, &gPreviousTerm, nullptr);
#endif
}

bool Interrupted() { return gInterrupted.load(); }

const std::atomic<bool>& InterruptFlag() { return gInterrupted; }

const char* InterruptSignalName() { return gSignal.load() == SIGTERM ? "SIGTERM" : "SIGINT"; }

} // namespace vorlo::cli
