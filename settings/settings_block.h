#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlo {

// The device's sixteen setting bytes, EEPROM addresses 0 to 15; the index is
// the address. Held unbounded: a block from the device, a file or the
// preferences may hold any values until the editor rebuilds it.
using SettingsBlock = std::array<std::uint8_t, 16>;

namespace addr {
constexpr int Output = 0;
constexpr int DynTimeHigh = 1;
constexpr int DynTimeLow = 2;
constexpr int LED1Logic = 3;
constexpr int LED2Logic = 4;
constexpr int LED3Logic = 5;
constexpr int On = 6;
constexpr int Off = 7;
constexpr int Vibration = 8;
constexpr int LED1Bright = 9;
constexpr int LED2Bright = 10;
constexpr int LED3Bright = 11;
constexpr int FlashTime = 12;
constexpr int LG1 = 13;
constexpr int LG2 = 14;
constexpr int Reaction = 15;
} // namespace addr

// The four sub-fields packed into byte 0 (Output).
namespace output {
constexpr std::uint8_t kFunctionMask = 0x03;
constexpr std::uint8_t kDeltaDigitsMask = 0x3C;
constexpr std::uint8_t kDeltaEvalBit = 0x40;
constexpr std::uint8_t kOutputNcBit = 0x80;

constexpr int Function(std::uint8_t b) { return b & kFunctionMask; }
constexpr int DeltaDigits(std::uint8_t b) { return (b & kDeltaDigitsMask) >> 2; }
constexpr bool DeltaEval(std::uint8_t b) { return (b & kDeltaEvalBit) != 0; }
constexpr bool OutputNc(std::uint8_t b) { return (b & kOutputNcBit) != 0; }
} // namespace output

// Ranges of the editor controls; a value outside is taken as the nearest end.
namespace range {
constexpr int kFunctionLast = 2;   // "Statisch", "Dynamisch", "FlipFlop"
constexpr int kDeltaDigitsMin = 0, kDeltaDigitsMax = 15;
constexpr int kDynamischMin = 1, kDynamischMax = 500;
constexpr int kOnMin = 0, kOnMax = 197;
constexpr int kOffMin = 2, kOffMax = 199;
constexpr int kBrightMin = 1, kBrightMax = 4;
constexpr int kBlinkMin = 1, kBlinkMax = 25;
constexpr int kReactionLast = 2;   // "Schnell", "Mittel", "Langsam"
constexpr int kDynamischReset = 15; // double click on the dynamic time: 150 ms
} // namespace range

// What the editor controls hold, already bounded by their ranges: this is
// the block "decoded" the way the window shows it.
struct EditorValues {
    int function = 0;      // rgTaster item 0..2
    int outputNc = 0;      // rgAusgang item 0..1
    bool deltaEval = false; // cbDeltaTast
    int deltaDigits = 0;   // udDeltaDigits 0..15
    int dynamisch = 1;     // udDynamisch 1..500 (tens of ms)
    std::array<std::uint8_t, 3> ledLogic{}; // colour columns R, G, B; bit k = row k
    int on = 0;            // udOn 0..197, at most off - 2
    int off = 2;           // udOff 2..199
    int vibration = 0;     // rgVibration item 0..1
    std::array<int, 3> bright{1, 1, 1}; // tbLED1..3 1..4
    int blink = 1;         // udBlink 1..25 (tenths of a second)
    std::array<std::uint8_t, 2> ledRows{}; // LG1, LG2; bit 7 never set
    int reaction = 0;      // rgReaction item 0..2

    bool operator==(const EditorValues&) const = default;
};

// Block to controls, with every control's bounding and the level limit.
EditorValues DecodeSettings(const SettingsBlock& block);
// Controls to block (the values are taken as they are; callers hold bounded ones).
SettingsBlock EncodeSettings(const EditorValues& values);
// Decode then encode: what the window would save or send for this block.
SettingsBlock NormalizeSettings(const SettingsBlock& block);

// The level limit of the two switching levels: when on > off - 3, on becomes
// off - 2, so On stays at most Off - 2. off is a udOff position (2..199); the
// window applies this on every click of either up-down.
int LimitOn(int on, int off);

// Value texts of the editor fields.
std::string_view LevelUnit(); // "%"
// A switching level (steps of 0.5 %) as the window shows it: "12" + sep + "5%",
// whole numbers without a decimal part. The window passes its locale's
// separator; the text is not translated.
std::string LevelText(int pos, std::string_view decimalSeparator);
std::string DeltaDigitsText(int n);   // "8 / 16 / 32"
std::string DynamischText(int pos);   // "150ms"
std::string BlinkText(int pos);       // "1.0s", always with a point

} // namespace vorlo
