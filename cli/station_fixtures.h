#pragma once

#include "cli/cli_context.h"
#include "cli/command_args.h"
#include "history/fixture_book.h"
#include "station/recipe.h"

#include <memory>
#include <optional>
#include <string>

namespace vorlo::cli {

// The complaint about a --fixture-serviced value, empty for a port ID.
std::string FixturePortError(const std::string& value);

// `vorlo station --fixtures`: each fixture of this station with its cycles,
// its last maintenance and the yield of its last 100 units (with a recipe,
// also its slots not counted yet, their names and limits).
int ListFixtures(CliContext& ctx, const station::Recipe* recipe);
// `vorlo station --fixture-serviced PORT`: a new count, with who and when.
int FixtureServiced(CliContext& ctx, const CommandArgs& args);

// The fixture cycles of a station's run; null while the history is off
// (*off then says so).
std::unique_ptr<history::FixtureBook> OpenFixtureBook(const GlobalOptions& options, history::FixtureBook::Warn warn,
                                                      bool* off);

// "Zyklen der Aufnahmen werden nicht gezählt: der Verlauf ist ausgeschaltet (--history off)"
std::string CyclesNotKept();

} // namespace vorlo::cli
