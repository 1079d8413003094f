/*
 * Turns loaded settings into JSON text in two steps, SettingsJson building the object and DumpJson
 * printing it, and looks up the decimal separator of the C locale.
 */
#include "cli/settings_output.h"

#include <clocale>

namespace vorlo::cli {

nlohmann::ordered_json SettingsJson(const SettingsFileContent& c)
{
    const SettingsBlock& b = c.block;
    // ordered_json keeps insertion order, so the order of the assignments below is the order in
    // the output.
    nlohmann::ordered_json j;
    j["bytes"] = nlohmann::ordered_json::array();
    for (std::uint8_t v : b) j["bytes"].push_back(v);
    // The file's keys with the values they load as, undecoded.
    j["Output"] = b[addr::Output];
    j["On"] = b[addr::On];
    j["Off"] = b[addr::Off];
    j["DynTime"] = 256 * b[addr::DynTimeHigh] + b[addr::DynTimeLow];
    j["LED1Logic"] = b[addr::LED1Logic];
    j["LED2Logic"] = b[addr::LED2Logic];
    j["LED3Logic"] = b[addr::LED3Logic];
    j["Vibration"] = b[addr::Vibration];
    j["LED1Bright"] = b[addr::LED1Bright];
    j["LED2Bright"] = b[addr::LED2Bright];
    j["LED3Bright"] = b[addr::LED3Bright];
    j["FlashTime"] = b[addr::FlashTime];
    j["LG1"] = b[addr::LG1];
    j["LG2"] = b[addr::LG2];
    j["Reaction"] = b[addr::Reaction];
    j["Legend"] = c.legend;
    // These four are decoded from the same byte that "Output" shows raw.
    j["Function"] = output::Function(b[addr::Output]);
    j["DeltaDigits"] = output::DeltaDigits(b[addr::Output]);
    j["DeltaEval"] = output::DeltaEval(b[addr::Output]);
    j["OutputNC"] = output::OutputNc(b[addr::Output]);
    return j;
}

std::string DumpJson(const nlohmann::ordered_json& j)
{
    // Indents by two spaces and leaves non-ASCII text unescaped. The default error handler would
    // throw on invalid UTF-8.
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string LocaleDecimalSeparator()
{
    const std::lconv* lc = std::localeconv();
    if (lc == nullptr || lc->decimal_point == nullptr || *lc->decimal_point == '\0') return ".";
    // Returned as a copy, since a later setlocale or localeconv call may overwrite the C library's
    // buffer.
    return lc->decimal_point;
}

} // namespace vorlo::cli
