#include "settings/settings_block.h"

#include <algorithm>
#include <cstdlib>

namespace vorlo {

namespace {

constexpr int Bound(int value, int lo, int hi) { return std::clamp(value, lo, hi); }

// A radio group given an index beyond its last item selects the last item.
constexpr int RadioIndex(int value, int last) { return std::min(value, last); }

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

} // namespace

int LimitOn(int on, int off)
{
    // Compared as signed numbers, so udOff at its minimum 2 forces On to 0.
    return on > off - 3 ? off - 2 : on;
}

EditorValues DecodeSettings(const SettingsBlock& b)
{
    // Same order as the window fills its controls; only the level limit
    // depends on an earlier step (udOff must be set before udOn).
    EditorValues v;
    const std::uint8_t out = b[addr::Output];
    v.function = RadioIndex(output::Function(out), range::kFunctionLast);
    v.outputNc = output::OutputNc(out) ? 1 : 0;
    v.deltaEval = output::DeltaEval(out);
    v.deltaDigits = Bound(output::DeltaDigits(out), range::kDeltaDigitsMin, range::kDeltaDigitsMax);

    v.off = Bound(b[addr::Off], range::kOffMin, range::kOffMax);
    v.on = LimitOn(Bound(b[addr::On], range::kOnMin, range::kOnMax), v.off);

    const int dynTime = 256 * b[addr::DynTimeHigh] + b[addr::DynTimeLow];
    v.dynamisch = Bound(dynTime / 10, range::kDynamischMin, range::kDynamischMax);

    v.ledLogic = {b[addr::LED1Logic], b[addr::LED2Logic], b[addr::LED3Logic]};
    v.vibration = b[addr::Vibration] & 0x01;
    v.bright = {Bound(b[addr::LED1Bright], range::kBrightMin, range::kBrightMax),
                Bound(b[addr::LED2Bright], range::kBrightMin, range::kBrightMax),
                Bound(b[addr::LED3Bright], range::kBrightMin, range::kBrightMax)};
    v.blink = Bound(b[addr::FlashTime] / 10, range::kBlinkMin, range::kBlinkMax);
    // The row columns have no "<Blink>" box, so bit 7 has nowhere to go.
    v.ledRows = {static_cast<std::uint8_t>(b[addr::LG1] & 0x7F),
                 static_cast<std::uint8_t>(b[addr::LG2] & 0x7F)};
    v.reaction = RadioIndex(b[addr::Reaction], range::kReactionLast);
    return v;
}

SettingsBlock EncodeSettings(const EditorValues& v)
{
    SettingsBlock b{};
    // The function index goes in as a whole byte first, then the flags and
    // the delta step are ORed in; the device firmware expects this packing.
    int out = v.function;
    if (v.deltaEval) out |= output::kDeltaEvalBit;
    out |= v.deltaDigits << 2;
    if (v.outputNc != 0) out |= output::kOutputNcBit;
    b[addr::Output] = Byte(out);

    b[addr::On] = Byte(v.on);
    b[addr::Off] = Byte(v.off);

    const int dynTime = v.dynamisch * 10;
    b[addr::DynTimeHigh] = Byte(dynTime / 256);
    b[addr::DynTimeLow] = Byte(dynTime % 256);

    b[addr::LED1Logic] = v.ledLogic[0];
    b[addr::LED2Logic] = v.ledLogic[1];
    b[addr::LED3Logic] = v.ledLogic[2];
    b[addr::Vibration] = v.vibration != 0 ? 1 : 0;
    b[addr::LED1Bright] = Byte(v.bright[0]);
    b[addr::LED2Bright] = Byte(v.bright[1]);
    b[addr::LED3Bright] = Byte(v.bright[2]);
    b[addr::FlashTime] = Byte(v.blink * 10);
    b[addr::LG1] = static_cast<std::uint8_t>(v.ledRows[0] & 0x7F);
    b[addr::LG2] = static_cast<std::uint8_t>(v.ledRows[1] & 0x7F);
    b[addr::Reaction] = Byte(v.reaction);
    return b;
}

SettingsBlock NormalizeSettings(const SettingsBlock& block)
{
    return EncodeSettings(DecodeSettings(block));
}

std::string_view LevelUnit() { return "%"; }

std::string LevelText(int pos, std::string_view decimalSeparator)
{
    std::string text;
    if (pos < 0) text += '-';
    const int magnitude = std::abs(pos);
    text += std::to_string(magnitude / 2);
    if (magnitude % 2 != 0) {
        text += decimalSeparator;
        text += '5';
    }
    text += LevelUnit();
    return text;
}

std::string DeltaDigitsText(int n)
{
    const int step = n + 1;
    return std::to_string(step * 8) + " / " + std::to_string(step * 16) + " / " +
           std::to_string(step * 32);
}

std::string DynamischText(int pos)
{
    // The position counts tens of milliseconds, so a "0" completes the number.
    return std::to_string(pos) + "0ms";
}

std::string BlinkText(int pos)
{
    // Always a point, whatever the locale: the window shows it this way.
    return std::to_string(pos / 10) + "." + std::to_string(pos % 10) + "s";
}

} // namespace vorlo
