/*
 * Pins down how the 16-byte settings block becomes editor values, bytes again, and the texts shown
 * to the user. The large table sends raw blocks through decoding and encoding and compares the
 * result with NormalizeSettings and with the description. The smaller tests take single rules: the
 * packing of the output byte, the gap between the on and off levels, the value formats, the LED
 * matrix and the layout of the lines.
 */
#include "settings/settings_block.h"
#include "settings/settings_text.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vorlo {
namespace {

// Reads hexadecimal numbers separated by blanks, one for each byte of the block. If the text is
// too short the remaining bytes become 0, and surplus numbers are ignored.
SettingsBlock Hex(const std::string& text)
{
    SettingsBlock b{};
    std::istringstream in(text);
    for (auto& byte : b) {
        // A stream would read a uint8_t as a single character, so the number goes through an
        // unsigned. Starting at 0 gives a defined byte once the stream has failed.
        unsigned v = 0;
        in >> std::hex >> v;
        byte = static_cast<std::uint8_t>(v);
    }
    return b;
}

// Merges both field lists into one map, so a case can look a value up by its label without knowing
// which list holds it. The comma is the decimal separator for levels. If a label came twice, the
// later value would win.
std::map<std::string, std::string> Shown(const SettingsBlock& block)
{
    std::map<std::string, std::string> shown;
    const SettingsDescription d = DescribeSettings(block, ",");
    for (const auto* fields : {&d.before, &d.after})
        for (const SettingsField& f : *fields) shown[f.label] = f.value;
    return shown;
}

// The labels in shown are the ones a case is about; an empty map checks no text at all, as in the
// case with row bit 7.
struct BlockCase {
    const char* name;
    const char* block;   // as read from the device, file or preferences
    const char* encoded; // what the editor gives back after showing it
    std::map<std::string, std::string> shown; // what the window shows, where it matters
};

TEST(SettingsBlock, decodeThenEncode_edgeCases_normaliseAsTheWindowDoes)
{
    // Counted from 0, byte 0 is the output byte, 1 and 2 the dynamic time in ms, high byte first,
    // 6 the on level, 7 the off level and 12 the flash time. Levels count half percents, so 0x64 =
    // 100 shows as 50%, and flash time counts hundredths of a second. Numbers out of range move to
    // the nearest limit, and those between two steps go down: 155 ms becomes 150. In "on above
    // off", on is 0x96 = 150 and drops to 98 = 0x62, two below off.
    const std::vector<BlockCase> cases = {
        {"all zero", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         "00 00 0A 00 00 00 00 02 00 01 01 01 0A 00 00 00",
         {{"Funktion", "Statisch"},
          {"Ausgang", "NO (Schließer)"},
          {"Dynamische Tasterauswertung", "Aus"},
          {"DeltaDigits(50/100/200ms)", "8 / 16 / 32"},
          {"Aus", "1%"},
          {"Ein", "0%"},
          {"Dynamische Zeit", "10ms"},
          {"Vibration", "Aus"},
          {"Helligkeit", "R 1, G 1, B 1 (1 = max, 4 = min)"},
          {"Blinkzeit", "0.1s"},
          {"Reaktion", "Schnell(50ms)"}}},
        {"function 3", "03 00 0A 00 00 00 00 02 00 01 01 01 0A 00 00 00",
         "02 00 0A 00 00 00 00 02 00 01 01 01 0A 00 00 00", {{"Funktion", "FlipFlop"}}},
        {"output all bits", "FF 00 0A 00 00 00 00 02 00 01 01 01 0A 00 00 00",
         "FE 00 0A 00 00 00 00 02 00 01 01 01 0A 00 00 00",
         {{"Funktion", "FlipFlop"},
          {"Ausgang", "NC (Öffner)"},
          {"Dynamische Tasterauswertung", "Ein"},
          {"DeltaDigits(50/100/200ms)", "128 / 256 / 512"}}},
        {"dyn 5000", "00 13 88 00 00 00 00 02 00 01 01 01 0A 00 00 00",
         "00 13 88 00 00 00 00 02 00 01 01 01 0A 00 00 00", {{"Dynamische Zeit", "5000ms"}}},
        {"dyn 5010", "00 13 92 00 00 00 00 02 00 01 01 01 0A 00 00 00",
         "00 13 88 00 00 00 00 02 00 01 01 01 0A 00 00 00", {{"Dynamische Zeit", "5000ms"}}},
        {"dyn 155", "00 00 9B 00 00 00 00 02 00 01 01 01 0A 00 00 00",
         "00 00 96 00 00 00 00 02 00 01 01 01 0A 00 00 00", {{"Dynamische Zeit", "150ms"}}},
        {"on above off", "00 00 0A 00 00 00 96 64 00 01 01 01 0A 00 00 00",
         "00 00 0A 00 00 00 62 64 00 01 01 01 0A 00 00 00", {{"Aus", "50%"}, {"Ein", "49%"}}},
        {"odd level", "00 00 0A 00 00 00 19 64 00 01 01 01 0A 00 00 00",
         "00 00 0A 00 00 00 19 64 00 01 01 01 0A 00 00 00", {{"Ein", "12,5%"}}},
        {"levels beyond range", "00 00 0A 00 00 00 FF FF 00 01 01 01 0A 00 00 00",
         "00 00 0A 00 00 00 C5 C7 00 01 01 01 0A 00 00 00", {{"Aus", "99,5%"}, {"Ein", "98,5%"}}},
        {"flash 255", "00 00 0A 00 00 00 00 02 00 01 01 01 FF 00 00 00",
         "00 00 0A 00 00 00 00 02 00 01 01 01 FA 00 00 00", {{"Blinkzeit", "2.5s"}}},
        {"flash 5", "00 00 0A 00 00 00 00 02 00 01 01 01 05 00 00 00",
         "00 00 0A 00 00 00 00 02 00 01 01 01 0A 00 00 00", {{"Blinkzeit", "0.1s"}}},
        {"flash 15", "00 00 0A 00 00 00 00 02 00 01 01 01 0F 00 00 00",
         "00 00 0A 00 00 00 00 02 00 01 01 01 0A 00 00 00", {{"Blinkzeit", "0.1s"}}},
        {"reaction 7", "00 00 0A 00 00 00 00 02 00 01 01 01 0A 00 00 07",
         "00 00 0A 00 00 00 00 02 00 01 01 01 0A 00 00 02", {{"Reaktion", "Langsam(200ms)"}}},
        {"row bit 7, red blink", "00 00 0A 80 00 00 00 02 00 01 01 01 0A FF 80 00",
         "00 00 0A 80 00 00 00 02 00 01 01 01 0A 7F 00 00", {}},
        {"vibration bit 1", "00 00 0A 00 00 00 00 02 02 01 01 01 0A 00 00 00",
         "00 00 0A 00 00 00 00 02 00 01 01 01 0A 00 00 00", {{"Vibration", "Aus"}}},
        {"vibration bits 0 and 1", "00 00 0A 00 00 00 00 02 03 01 01 01 0A 00 00 00",
         "00 00 0A 00 00 00 00 02 01 01 01 01 0A 00 00 00", {{"Vibration", "Ein"}}},
        {"brightness beyond range", "00 00 0A 00 00 00 00 02 00 00 04 09 0A 00 00 00",
         "00 00 0A 00 00 00 00 02 00 01 04 04 0A 00 00 00",
         {{"Helligkeit", "R 1, G 4, B 4 (1 = max, 4 = min)"}}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsBlock in = Hex(c.block);
        // The direct way and the way through the editor values have to give the same bytes.
        EXPECT_EQ(NormalizeSettings(in), Hex(c.encoded));
        EXPECT_EQ(EncodeSettings(DecodeSettings(in)), Hex(c.encoded));
        // What set_var gives must itself be stable.
        EXPECT_EQ(NormalizeSettings(Hex(c.encoded)), Hex(c.encoded));
        // The raw block is described, not the normalised one, so the description must apply the
        // same limits: an off byte of 0xFF shows as 99,5%.
        const auto shown = Shown(in);
        // at() throws for a label the description lacks, so a renamed label fails the test.
        for (const auto& [label, value] : c.shown) EXPECT_EQ(shown.at(label), value) << label;
    }
}

TEST(SettingsBlock, encode_outputByte_packsFieldsInDeviceOrder)
{
    EditorValues v;
    v.function = 1;
    v.deltaEval = true;
    v.deltaDigits = 5;
    v.outputNc = 1;
    // Function takes bits 0 and 1, the delta digits start at bit 2, the dynamic evaluation is bit
    // 6 and NC is bit 7. Here that is 1 + 20 + 64 + 128 = 213, or 0xD5.
    EXPECT_EQ(EncodeSettings(v)[addr::Output], 0x01 | 0x40 | (5 << 2) | 0x80);
    // The comparison covers the untouched fields too, so a default outside its range would not
    // survive the round trip and would fail here.
    const EditorValues back = DecodeSettings(EncodeSettings(v));
    EXPECT_EQ(back, v);
}

TEST(SettingsBlock, limitOn_levelCases_keepOnTwoBelowOff)
{
    // On may be at most off - 2, which is one percent lower. The rule lowers on but does not raise
    // it: with off at 100, 99 becomes 98 while 97 stays.
    struct {
        int on, off, expected;
    } const cases[] = {
        {150, 140, 138}, // off lowered from 160 to 140 pushes on down
        {150, 160, 150},
        {0, 2, 0},       // off at its minimum forces on to 0
        {197, 2, 0},
        {98, 100, 98},   // raised while at off - 2: stays
        {99, 100, 98},
        {97, 100, 97},
    };
    for (const auto& c : cases) EXPECT_EQ(LimitOn(c.on, c.off), c.expected) << c.on << "/" << c.off;
}

TEST(SettingsBlock, valueTexts_matchTheWindowsFormats)
{
    // These take editor values, not block bytes: BlinkText counts tenths of a second,
    // DynamischText steps of 10 ms and LevelText half percents. A flash byte of 250 therefore
    // corresponds to 25 here.
    const std::pair<std::string, std::string> cases[] = {
        {DeltaDigitsText(0), "8 / 16 / 32"},
        {DeltaDigitsText(15), "128 / 256 / 512"},
        {BlinkText(10), "1.0s"},
        {BlinkText(25), "2.5s"},
        {BlinkText(1), "0.1s"},
        {DynamischText(500), "5000ms"},
        {DynamischText(range::kDynamischReset), "150ms"},
        {LevelText(140, ","), "70%"},
        {LevelText(138, ","), "69%"},
        {LevelText(25, ","), "12,5%"},
        {LevelText(25, "."), "12.5%"},
        {LevelText(0, ","), "0%"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(SettingsText, describe_ledMatrix_showsEachStateAndNoRowBlink)
{
    // Bits 0 to 6 of a byte are the seven state rows from top to bottom, and the five bytes are
    // the columns. 0x40 is bit 6 and lands in the EIN row. Bit 7 of an LED byte marks the <Blink>
    // row, which has no columns for LG1 and LG2.
    SettingsBlock b{};
    b[addr::LED1Logic] = 0x81; // red in state 0, red blinks
    b[addr::LED2Logic] = 0x02;
    b[addr::LED3Logic] = 0x40;
    b[addr::LG1] = 0x01;
    b[addr::LG2] = 0xC0; // bit 7 has no box
    const std::vector<std::string> expected = {
        "LED            R  G  B  1  2",
        "Taster Ein->   x  .  .  x  .",
        "Taster Aus->   .  x  .  .  .",
        "Ausgang Ein->  .  .  .  .  .",
        "Ausgang Aus->  .  .  .  .  .",
        "Eingang#1->    .  .  .  .  .",
        "Eingang#2->    .  .  .  .  .",
        "EIN->          .  .  x  .  x",
        "<Blink>        x  .  .",
    };
    EXPECT_EQ(DescribeSettings(b, ".").ledMatrix, expected);
}

TEST(SettingsText, descriptionLines_labelsAlignedAndLegendLast)
{
    const std::string legend = "Prüfer Größe";
    const auto lines = SettingsDescriptionLines(DescribeSettings(SettingsBlock{}, "."), &legend);
    ASSERT_FALSE(lines.empty());
    // The two values start in the same column although the labels differ by four characters.
    EXPECT_EQ(lines.front(), "Funktion:                     Statisch");
    EXPECT_EQ(lines.back(), "Beschreibung:                 Prüfer Größe");
    EXPECT_EQ(SettingsBytesText(Hex("00 00 0A 00 00 00 00 02 00 01 01 01 0A 00 FF 10")),
              "00 00 0A 00 00 00 00 02 00 01 01 01 0A 00 FF 10");
}

} // namespace
} // namespace vorlo
