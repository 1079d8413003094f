#pragma once

#include "history/record.h"
#include "station/recipe.h"
#include "station/station_event.h"
#include "station/unit_run.h"

#include <string>

namespace vorlo::station {

// Who and what a station's records name besides the unit.
struct RecordContext {
    std::string program; // "vorlo", "vorlo-manager"
    std::string lot;
    std::string operatorName; // empty: the account
    bool simulated = false;
    // The unit's own: its label (empty: none) and whether it is a retest.
    std::string label;
    bool retest = false;
};

// One unit as it ended: operation "station-unit".
history::Record UnitRecord(const RecordContext& context, const Recipe& recipe, const std::string& slot,
                           std::uint32_t portId, int unit, const UnitOutcome& outcome);

// The station's start ("station-start").
history::Record StationStartRecord(const RecordContext& context, const Recipe& recipe);
// Its end ("station-stop"): how many slots it held and what its units came to.
history::Record StationStopRecord(const RecordContext& context, const Recipe& recipe, int slots,
                                  const struct Tally& tally);

} // namespace vorlo::station
