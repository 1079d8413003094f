/*
 * Serves scenario text compiled into the program, valid for its whole run.
 */
#include "sim/default_scenario.h"

namespace vorlo::sim {

std::string_view DefaultScenarioText()
{
    static constexpr std::string_view kText =
#include "default_scenario.inc"
        ;
    return kText;
}

} // namespace vorlo::sim
