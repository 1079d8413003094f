#pragma once

#include "cli/cli_context.h"
#include "settings/settings_file_check.h"

#include <string>

namespace vorlo::cli {

// Says why a settings file is refused: every further complaint on its own
// line, the first as the command's reason (prefixed by what did not happen),
// io-error when the file could not be read, bad-file otherwise. Returns the
// failing status.
int RefuseSettingsFile(CliContext& ctx, const CheckedSettingsFile& file, const std::string& prefix = {});

// What a usable file holds that is not read (a key twice), a line each,
// before anything else is done with it.
void SaySettingsFileWarnings(CliContext& ctx, const CheckedSettingsFile& file);

} // namespace vorlo::cli
