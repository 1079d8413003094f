/*
 * Sleeps out the time left until ms; before Start() that is all of it.
 */
#include "usbemu/spawn_clock.h"

#include <thread>

namespace vorlo::usbemu {

void SpawnClock::SleepUntilMs(double ms)
{
    const double now = NowMs();
    if (ms > now) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms - now));
}

} // namespace vorlo::usbemu
