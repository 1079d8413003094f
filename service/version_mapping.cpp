/*
 * Asks the device for its identity and settles whether this tool version fits it. The answer's
 * length is checked before its content is decoded, so a missing answer and a damaged one get
 * different outcomes, and only a decoded answer reaches the version comparison.
 */
#include "service/version_mapping.h"

#include "common/translate.h"

#include <string>

namespace vorlo {

VersionMapping ReadVersionMapping(LinkEnv& env, FtHandle handle)
{
    VersionMapping m;
    std::uint8_t buffer[8] = {};
    SendFrame(env, handle, CMD_READ_VERSION, REG_COMMAND, buffer);
    const int n = ReadAnswer(env, handle, buffer, kIdentityLength);
    if (n != static_cast<int>(kIdentityLength)) {
        env.log.Line(std::string(71, '-'));
        env.log.Line(Tr("Keine oder falsche Antwort vom Gerät !!!"));
        m.outcome = VersionOutcome::NoAnswer;
        return m;
    }
    m.answer = DecodeIdentityAnswer(buffer, n);
    if (!m.answer) {
        env.log.Line(std::string(71, '-'));
        env.log.Line(Tr("FEHLER IN DER DATENÜBERTRAGUNG !!!"));
        m.outcome = VersionOutcome::WrongSum;
        return m;
    }
    const IdentityAnswer& a = *m.answer;
    env.log.Clear();
    env.log.Line(Format(Tr("Gerät V%d.%d").c_str(), a.firmwareVersion / 10, a.firmwareVersion % 10));
    env.log.Line("ID:" + std::to_string(a.hardwareId));
    // The match is exact: with 53 expected, both 52 and 54 end as WrongManager.
    if (a.requiredManagerVersion == kCompatibleRequiredVersion) {
        env.log.Line(Format(Tr("Manager-Software V%d.%d ist kompatibel").c_str(), kToolMajor, kToolMinor));
        m.outcome = VersionOutcome::Compatible;
    } else {
        // The number holds the major version and the first minor digit, so 61 is shown as "V6.1x",
        // with the x standing for any last digit.
        env.log.Line(Format(Tr("Falsche Manager-Software Version, benötige V%d.%dx !!!").c_str(),
                            a.requiredManagerVersion / 10, a.requiredManagerVersion % 10));
        m.outcome = VersionOutcome::WrongManager;
    }
    return m;
}

} // namespace vorlo
