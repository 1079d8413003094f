/*
 * Relates the bytes of a settings block to the keys of the settings file, in both directions:
 * values listed by key, and the key for a byte address.
 */
#include "cli/settings_fields.h"

namespace vorlo::cli {

std::vector<FieldValue> BlockFields(const SettingsBlock& b)
{
    // DynTime joins two bytes, high first: 1 and 44 give 300. The list is not in address order, as
    // On and Off come before DynTime.
    return {
        {"Output", b[addr::Output]},
        {"On", b[addr::On]},
        {"Off", b[addr::Off]},
        {"DynTime", 256 * b[addr::DynTimeHigh] + b[addr::DynTimeLow]},
        {"LED1Logic", b[addr::LED1Logic]},
        {"LED2Logic", b[addr::LED2Logic]},
        {"LED3Logic", b[addr::LED3Logic]},
        {"Vibration", b[addr::Vibration]},
        {"LED1Bright", b[addr::LED1Bright]},
        {"LED2Bright", b[addr::LED2Bright]},
        {"LED3Bright", b[addr::LED3Bright]},
        {"FlashTime", b[addr::FlashTime]},
        {"LG1", b[addr::LG1]},
        {"LG2", b[addr::LG2]},
        {"Reaction", b[addr::Reaction]},
    };
}

const char* KeyOfAddress(int address)
{
    // Indexed by address. DynTime appears twice because its two bytes share one key, so 16
    // addresses map to 15 keys.
    static const char* const keys[16] = {"Output",     "DynTime",    "DynTime",   "LED1Logic", "LED2Logic",
                                         "LED3Logic",  "On",         "Off",       "Vibration", "LED1Bright",
                                         "LED2Bright", "LED3Bright", "FlashTime", "LG1",       "LG2",
                                         "Reaction"};
    return address >= 0 && address < 16 ? keys[address] : "?";
}

} // namespace vorlo::cli
