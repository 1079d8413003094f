#include "settings/send_settings.h"

#include "common/translate.h"
#include "protocol/frames.h"

namespace vorlo {

SendSettingsResult SendSettings(LinkEnv& env, FtHandle handle, const SettingsBlock& block,
                                const std::function<void(int)>& progress,
                                const std::function<ReadAllResult()>& readBack)
{
    return SendSettings(env, handle, block, progress, readBack, {});
}

SendSettingsResult SendSettings(LinkEnv& env, FtHandle handle, const SettingsBlock& block,
                                const std::function<void(int)>& progress,
                                const std::function<ReadAllResult()>& readBack,
                                const std::function<bool()>& unanswered)
{
    SendSettingsResult result;
    env.log.Line(Tr("Übertrage die Einstellungen..."));
    for (int a = 0; a < static_cast<int>(block.size()); ++a) {
        const std::uint8_t value = block[static_cast<std::size_t>(a)];
        std::uint8_t echo[kEchoLength] = {};
        SendFrame(env, handle, value, static_cast<std::uint8_t>(a), echo);
        if (progress) progress(a);
        if (unanswered && BuildFrame(value, static_cast<std::uint8_t>(a)) != RegisterFrame{echo[0], echo[1], echo[2]} &&
            !unanswered())
            return result;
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
