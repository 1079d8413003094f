#pragma once

#include "link/link_env.h"
#include "protocol/read_all.h"
#include "settings/settings_block.h"

#include <functional>
#include <vector>

namespace vorlo {

struct SendSettingsResult {
    int framesSent = 0;          // the frames that went out whole (16 unless the link failed or was stopped)
    bool verified = false;       // the read-back brought a good record
    std::vector<int> mismatches; // addresses whose device byte differs
    bool ok() const { return verified && mismatches.empty(); }
};

// Writes the sixteen bytes to EEPROM addresses 0..15 (one frame each, in
// address order, no pause and no retry), then reads everything back through
// readBack and compares. The log gets "Übertrage die Einstellungen...",
// "Prüfe die Übertragung..." and then one error line per differing byte or
// the success line. progress(a) runs after each frame. readBack is the
// caller's read-all (the window's own, with its colours and error path).
SendSettingsResult SendSettings(LinkEnv& env, FtHandle handle, const SettingsBlock& block,
                                const std::function<void(int)>& progress,
                                const std::function<ReadAllResult()>& readBack);

} // namespace vorlo
