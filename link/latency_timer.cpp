/*
 * Words the warning about an adapter's latency timer according to whether its actual value is
 * known.
 */
#include "link/latency_timer.h"

#include "common/translate.h"

namespace vorlo {

std::string LatencyTimerNote(unsigned long portId, std::optional<unsigned> readBack)
{
    // Tests presence, not value, so a reported 0 also lands here; 16 is printed as both setting
    // and delay.
    if (readBack)
        return Format(
            Tr("Adapter %lu: Latenz-Timer steht auf %u ms statt %u ms; jede Antwort kommt bis zu %u ms später").c_str(),
            portId, *readBack, kLatencyTimerMs, *readBack);
    // Without a reading, the 16 ms default serves as the delay.
    return Format(Tr("Adapter %lu: Latenz-Timer ließ sich nicht auf %u ms setzen oder nicht zurücklesen; "
                     "jede Antwort kommt bis zu %u ms später")
                      .c_str(),
                  portId, kLatencyTimerMs, kDefaultLatencyTimerMs);
}

} // namespace vorlo
