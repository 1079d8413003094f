#include "settings/send_settings.h"

#include "common/translate.h"
#include "protocol/frames.h"

namespace vorlo {

SendSettingsResult SendSettings(LinkEnv& env, FtHandle handle, const SettingsBlock& block,
                                const std::function<void(int)>& progress,
                                const std::function<ReadAllResult()>& readBack)
{
    SendSettingsResult result;
    env.log.Line(Tr("Übertrage die Einstellungen..."));
    std::uint8_t echo[kEchoLength] = {};
    for (int a = 0; a < static_cast<int>(block.size()); ++a) {
        if (SendFrame(env, handle, block[static_cast<std::size_t>(a)], static_cast<std::uint8_t>(a), echo) == 0)
            ++result.framesSent;
        if (progress) progress(a);
    }
    env.log.Line(Tr("Prüfe die Übertragung..."));
    const ReadAllResult back = readBack();
    if (!back.ok) return result; // the read-all has reported its own failure
    result.verified = true;
    for (int i = 0; i < static_cast<int>(block.size()); ++i) {
        if (block[static_cast<std::size_t>(i)] != back.raw[static_cast<std::size_t>(i)]) {
            env.log.Line(Tr("Fehler beim Übertragen der Einstellungen !"));
            result.mismatches.push_back(i);
        }
    }
    if (result.mismatches.empty()) env.log.Line(Tr("Die Einstellungen wurden übertragen!"));
    return result;
}

} // namespace vorlo
