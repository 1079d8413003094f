/*
 * Turns a settings block into translated label and value texts, and those into aligned lines.
 * DescribeSettings decodes the block once and fills three groups in display order: fields, LED
 * matrix, more fields. SettingsDescriptionLines flattens them, giving the fields a common label
 * width of their own, while the matrix lines arrive already aligned. SettingsBytesText stands
 * apart and works on the undecoded bytes.
 */
#include "settings/settings_text.h"

#include "common/translate.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vorlo {

namespace {

// Labels may be translated into anything; align on characters, not bytes.
size_t Utf8Length(std::string_view s)
{
    // UTF-8 continuation bytes look like 10xxxxxx, so counting all the others gives one per code
    // point: "Öffner" takes 7 bytes but counts as 6.
    return static_cast<size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Pad(std::string s, size_t width)
{
    const size_t len = Utf8Length(s);
    // Longer texts stay whole; the test also keeps the unsigned subtraction from wrapping.
    if (len < width) s.append(width - len, ' ');
    return s;
}

std::string OnOff(bool on) { return on ? Tr("Ein") : Tr("Aus"); }

// The row labels of the LED matrix, in bit order.
constexpr std::array<const char*, 8> kLedStates{
    TrNoop("Taster Ein->"), TrNoop("Taster Aus->"), TrNoop("Ausgang Ein->"), TrNoop("Ausgang Aus->"),
    TrNoop("Eingang#1->"),  TrNoop("Eingang#2->"),  TrNoop("EIN->"),         TrNoop("<Blink>")};

std::vector<std::string> LedMatrix(const EditorValues& v)
{
    std::vector<std::string> labels;
    size_t width = Utf8Length(Tr("LED"));
    for (const char* s : kLedStates) {
        // The labels are measured after translation, together with the heading, so the first
        // column fits whichever is longest.
        labels.push_back(Tr(s));
        width = std::max(width, Utf8Length(labels.back()));
    }
    std::vector<std::string> lines;
    std::string heading = Pad(Tr("LED"), width);
    // A one-letter heading after two spaces is as wide as a cell below. The order must match the
    // loop that appends ledLogic first and ledRows second.
    for (const char* col : {TrNoop("R"), TrNoop("G"), TrNoop("B"), TrNoop("1"), TrNoop("2")}) heading += "  " + Tr(col);
    lines.push_back(heading);
    for (int k = 0; k < 8; ++k) {
        std::string line = Pad(labels[static_cast<size_t>(k)], width);
        // Bit k of each byte belongs to row k: 0x05 puts an x in rows 0 and 2, "Taster Ein->" and
        // "Ausgang Ein->", and a dot elsewhere.
        auto mark = [&](std::uint8_t bits) { line += (bits >> k) & 1 ? "  x" : "  ."; };
        for (std::uint8_t bits : v.ledLogic) mark(bits);
        // The two LED rows have no "<Blink>" box.
        if (k < 7)
            for (std::uint8_t bits : v.ledRows) mark(bits);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

SettingsDescription DescribeSettings(const SettingsBlock& block, std::string_view decimalSeparator)
{
    static constexpr std::array<const char*, 3> kFunctions{TrNoop("Statisch"), TrNoop("Dynamisch"),
                                                           TrNoop("FlipFlop")};
    static constexpr std::array<const char*, 2> kOutputs{TrNoop("NO (Schließer)"), TrNoop("NC (Öffner)")};
    static constexpr std::array<const char*, 3> kReactions{TrNoop("Schnell(50ms)"), TrNoop("Mittel(100ms)"),
                                                           TrNoop("Langsam(200ms)")};

    const EditorValues v = DecodeSettings(block);
    SettingsDescription d;
    // The table lookups here and below do no range check; they rely on DecodeSettings returning
    // bounded values, such as a function of 0 to 2.
    d.before = {
        {Tr("Funktion"), Tr(kFunctions[static_cast<size_t>(v.function)])},
        {Tr("Ausgang"), Tr(kOutputs[static_cast<size_t>(v.outputNc)])},
        {Tr("Ein"), LevelText(v.on, decimalSeparator)},
        {Tr("Aus"), LevelText(v.off, decimalSeparator)},
        {Tr("Dynamische Zeit"), DynamischText(v.dynamisch)},
    };
    d.ledMatrix = LedMatrix(v);
    d.after = {
        // Level 1 is the brightest: the sliders read "max" at the top.
        {Tr("Helligkeit"), Format(Tr("R %d, G %d, B %d (1 = max, 4 = min)").c_str(), v.bright[0], v.bright[1],
                                  v.bright[2])},
        {Tr("Blinkzeit"), BlinkText(v.blink)},
        {Tr("Vibration"), OnOff(v.vibration != 0)},
        {Tr("Reaktion"), Tr(kReactions[static_cast<size_t>(v.reaction)])},
        {Tr("Dynamische Tasterauswertung"), OnOff(v.deltaEval)},
        {Tr("DeltaDigits(50/100/200ms)"), DeltaDigitsText(v.deltaDigits)},
    };
    return d;
}

std::vector<std::string> SettingsDescriptionLines(const SettingsDescription& d, const std::string* legend)
{
    // Copied because d is const and the legend has to be in the list before the widths are
    // measured.
    std::vector<SettingsField> after = d.after;
    if (legend != nullptr) after.push_back({Tr("Beschreibung"), *legend});

    size_t width = 0;
    // The extra 1 is the colon, which is padded as part of the label. If the longest label has 10
    // characters, width is 11 and values start after 13.
    for (const SettingsField& f : d.before) width = std::max(width, Utf8Length(f.label) + 1);
    for (const SettingsField& f : after) width = std::max(width, Utf8Length(f.label) + 1);

    std::vector<std::string> lines;
    auto add = [&](const std::vector<SettingsField>& fields) {
        for (const SettingsField& f : fields) {
            std::string line = Pad(f.label + ":", width) + "  " + f.value;
            // An empty value would otherwise leave the padding at the end of the line.
            line.erase(line.find_last_not_of(' ') + 1);
            lines.push_back(std::move(line));
        }
    };
    add(d.before);
    lines.insert(lines.end(), d.ledMatrix.begin(), d.ledMatrix.end());
    add(after);
    return lines;
}

std::string SettingsBytesText(const SettingsBlock& block)
{
    std::string text;
    for (std::uint8_t b : block) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", b);
        if (!text.empty()) text += ' ';
        text += hex;
    }
    return text;
}

} // namespace vorlo
