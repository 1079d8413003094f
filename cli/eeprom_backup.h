#pragma once

#include "cli/cli_context.h"

namespace vorlo::cli {

// eeprom dump FILE: all 256 cells with a header naming the device, written
// whole or not at all.
int RunEepromDump(CliContext& ctx, const CommandArgs& args);

// eeprom restore FILE [--yes]: writes back the cells of a dump that differ
// from the device, each read back; the read-only registers at the top, and a
// device of another hardware ID, are left alone.
int RunEepromRestore(CliContext& ctx, const CommandArgs& args);

} // namespace vorlo::cli
