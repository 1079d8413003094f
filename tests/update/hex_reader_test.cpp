/*
 * Checks the hex reader, the scan for text after the end record, the image buffers and the block
 * frames, all on text held in memory. Tables of cases run through ReadText, which parses a text
 * into a fresh two-buffer image and hands back result, messages, line and image together. Written
 * then turns a buffer's address marks into a range to compare. Block counts, and frames of written
 * data, come from images read the same way, so they rely on the reader's bytes and marks.
 */
#include "tests/update/hex_text.h"
#include "update/block_frame.h"
#include "update/hex_trailer.h"
#include "update/intel_hex.h"

#include <gtest/gtest.h>

#include <optional>

namespace vorlo::test {
namespace {

// Both ends are inclusive, so 16 bytes from address 0 give {0, 15}.
struct Range {
    std::uint32_t lowest;
    std::uint32_t highest;
    bool operator==(const Range&) const = default;
};
constexpr std::optional<Range> kNone = std::nullopt;

struct ReadCase {
    const char* name;
    // Held as std::string because some cases contain NUL bytes, at which a C string would end.
    std::string text;
    const char* error; // nullptr: reads to its end
    std::optional<Range> buffer0;
    std::optional<Range> buffer1;
    int errorLine = 0;
};

struct Read {
    int result;
    std::vector<std::string> errors;
    int line = 0;
    FirmwareImage image;
};

// The image is created first, since the reader stores into buffers that already have their ranges
// and fill.
Read ReadText(const std::string& text)
{
    Read r;
    EXPECT_EQ(CreateFirmwareImage(r.image), 0);
    std::FILE* f = TextStream(text);
    r.result = ReadIntelHex(f, 2, r.image.data(), &r.errors, &r.line);
    std::fclose(f);
    return r;
}

std::optional<Range> Written(const ImageBuffer& b)
{
    // A new buffer has its marks crossed: 0x3A00..0x3FFF starts with lowest 0x3FFF and highest
    // 0x3A00, which means nothing stored. One byte at 0x3FFF sets both to 0x3FFF and gives a
    // one-byte range.
    if (b.LowestWritten > b.HighestWritten) return std::nullopt;
    return Range{b.LowestWritten, b.HighestWritten};
}

// The cases keep c_str() pointers into these strings, so they must stay alive and unchanged while
// the tests run.
const std::string kBadFormat = "hex2bin error: bad record format";
const std::string kTooShort = "hex2bin error: record length too short";
const std::string kCrc = "hex2bin error: crc checksum error";

// Replaces the checksum (last two characters) of a record.
std::string WithSum(std::string record, const char* sum)
{
    // The record must come without its line break, or the break would be overwritten instead of a
    // digit. With fewer than two characters the unsigned subtraction wraps and replace throws
    // std::out_of_range.
    record.replace(record.size() - 2, 2, sum);
    return record;
}

std::string Lower(std::string s)
{
    // tolower is defined only for EOF and values an unsigned char can hold, hence the cast before
    // the call.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class HexReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HexReader, recordsAndTheirChecks)
{
    const ReadCase& c = GetParam();
    const Read r = ReadText(c.text);
    if (c.error == nullptr) {
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    } else {
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.errors, std::vector<std::string>{c.error});
        if (c.errorLine != 0) {
            EXPECT_EQ(r.line, c.errorLine);
        }
    }
    EXPECT_EQ(Written(r.image[0]), c.buffer0);
    EXPECT_EQ(Written(r.image[1]), c.buffer1);
    // The set-up fields never move, and no buffer grows.
    EXPECT_EQ(r.image[0].Bytes.size(), 14848u);
    EXPECT_EQ(r.image[1].Bytes.size(), 1536u);
}

INSTANTIATE_TEST_SUITE_P(
    Update, HexReader,
    ::testing::Values(
        ReadCase{"endRecordLoads_linesAfterItUnread", Data(0, 16) + "\n" + kEnd + "\njunk\n\n", nullptr,
                 Range{0, 15}, kNone},
        ReadCase{"noEndRecord_lastLineWithoutBreakLoads", Data(0x20, 4) + "\n" + Data(0x30, 2), nullptr,
                 Range{0x20, 0x31}, kNone},
        ReadCase{"noEndRecord_lastLineWithBreakFails", Data(0x20, 4) + "\n", kBadFormat.c_str(),
                 Range{0x20, 0x23}, kNone, 2},
        ReadCase{"emptyFile", "", kBadFormat.c_str(), kNone, kNone, 1},
        ReadCase{"blankLineBeforeEnd", Data(0, 1) + "\n\n" + kEnd + "\n", kBadFormat.c_str(), Range{0, 0}, kNone, 2},
        ReadCase{"noColon", "0" + Data(0, 1).substr(1) + "\n", kBadFormat.c_str(), kNone, kNone},
        ReadCase{"shorterThanEleven", ":0000000\n", kTooShort.c_str(), kNone, kNone},
        ReadCase{"shorterThanItsLength", Data(0, 4).substr(0, 15) + "\n", kTooShort.c_str(), kNone, kNone},
        ReadCase{"ninetyThreeBytesLoad", Data(0, 93) + "\n" + kEnd + "\n", nullptr, Range{0, 92}, kNone},
        ReadCase{"ninetyFourBytesStored_restOfLineFails", Data(0, 94) + "\n" + kEnd + "\n", kBadFormat.c_str(),
                 Range{0, 93}, kNone, 2},
        ReadCase{"ninetyFiveBytesTooShort", Data(0, 95) + "\n" + kEnd + "\n", kTooShort.c_str(), kNone, kNone, 1},
        ReadCase{"crLfReadsAsOneBreak_ninetyThreeStillFit", Data(0, 93) + "\r\n" + kEnd + "\r\n", nullptr,
                 Range{0, 92}, kNone},
        ReadCase{"lowerCaseDigits", Lower(Data(0x1234, 3, 0xAB)) + "\n" + kEnd, nullptr, Range{0x1234, 0x1236},
                 kNone},
        ReadCase{"wrongChecksum", WithSum(Data(0, 4), "00") + "\n", kCrc.c_str(), kNone, kNone},
        ReadCase{"recordAcrossTheSplitDroppedWhole", Data(0x39F0, 32) + "\n" + kEnd, nullptr, kNone, kNone},
        ReadCase{"bothBuffers", Data(0x39F0, 16) + "\n" + Data(0x3A00, 16) + "\n" + kEnd, nullptr,
                 Range{0x39F0, 0x39FF}, Range{0x3A00, 0x3A0F}},
        ReadCase{"aboveTheImageDropped", Data(0x4000, 16) + "\n" + Data(0xFFF0, 16) + "\n" + kEnd, nullptr, kNone,
                 kNone},
        ReadCase{"lastByteOfTheImage", Data(0x3FFF, 1) + "\n" + kEnd, nullptr, kNone, Range{0x3FFF, 0x3FFF}},
        ReadCase{"extendedLinearMovesDataOutAndBack",
                 Ela(1) + "\n" + Data(0x0000, 8) + "\n" + Ela(0) + "\n" + Data(0x0100, 8) + "\n" + kEnd, nullptr,
                 Range{0x100, 0x107}, kNone},
        ReadCase{"extendedLinearWithoutItsBytes", Rec(0x04, 0, {}) + "\n" + kEnd, kBadFormat.c_str(), kNone, kNone},
        ReadCase{"extendedSegmentZeroFails", Rec(0x02, 0, {0, 0}) + "\n" + kEnd,
                 "hex2bin error: extended segment address record not supported", kNone, kNone},
        ReadCase{"startRecordsIgnored", Rec(0x03, 0, {0, 0, 1, 2}) + "\n" + Rec(0x05, 0, {0, 0, 1, 2}) + "\n" + kEnd,
                 nullptr, kNone, kNone},
        ReadCase{"startRecordChecksumTested", WithSum(Rec(0x05, 0, {0, 0, 1, 2}), "00") + "\n" + kEnd, kCrc.c_str(),
                 kNone, kNone},
        ReadCase{"recordTypeSix", Rec(0x06, 0, {}) + "\n", "hex2bin error: unknown record type 6", kNone, kNone},
        ReadCase{"recordTypeFF", Rec(0xFF, 0, {}) + "\n", "hex2bin error: unknown record type 255", kNone, kNone},
        // ":04000000GG..." with a checksum that would hold if G read as 0.
        ReadCase{"nonHexDataRefusedBeforeChecksum", ":0200000000GGFE\n" + kEnd, kBadFormat.c_str(), kNone, kNone},
        ReadCase{"nonHexLength", ":G0000000FF\n", kBadFormat.c_str(), kNone, kNone},
        // Length 0 with the checksum's second digit missing: the line break
        // would stand in for it.
        ReadCase{"lineBreakInsideTheChecksum", ":00000001F\n", kBadFormat.c_str(), kNone, kNone},
        ReadCase{"nulInsideRecord", Data(0, 4).substr(0, 12) + std::string(1, '\0') + Data(0, 4).substr(13) + "\n",
                 kTooShort.c_str(), kNone, kNone},
        ReadCase{"emptyDataRecordStoresNothing", Rec(0x00, 0x3000, {}) + "\n" + Data(0x10, 1) + "\n" + kEnd, nullptr,
                 Range{0x10, 0x10}, kNone},
        ReadCase{"veryLongLine", ":" + std::string(5000, '0') + "\n" + kEnd, kBadFormat.c_str(), kNone, kNone, 2},
        ReadCase{"byteOrderMarkReadPast", "\xEF\xBB\xBF" + Data(0, 4) + "\r\n" + kEnd + "\r\n", nullptr, Range{0, 3},
                 kNone},
        ReadCase{"byteOrderMarkAlone", "\xEF\xBB\xBF", kBadFormat.c_str(), kNone, kNone, 1},
        ReadCase{"halfAByteOrderMark", "\xEF\xBB" + Data(0, 4) + "\n" + kEnd, kBadFormat.c_str(), kNone, kNone, 1},
        ReadCase{"byteOrderMarkOnTheSecondLine", Data(0, 4) + "\n\xEF\xBB\xBF" + kEnd, kBadFormat.c_str(), Range{0, 3},
                 kNone, 2},
        ReadCase{"binaryJunk", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), kBadFormat.c_str(), kNone, kNone}),
    [](const auto& info) { return std::string(info.param.name); });

// What follows the end record is not read, but it is counted, so that the
// command line can say so.
TEST(HexTrailers, linesAfterTheEndRecord_countedWithTheEndRecordsLine)
{
    const std::string two = Data(0, 4) + "\n" + kEnd + "\n";
    const struct {
        const char* name;
        std::string text;
        int endLine;
        int unread;
    } cases[] = {
        {"endRecordLast", two, 0, 0},
        {"endRecordWithoutBreak", Data(0, 4) + "\n" + kEnd, 0, 0},
        {"blankLinesAfter", two + "\n \r\n\t\n", 0, 0},
        {"twoFilesRunTogether", two + two, 2, 2},
        {"leftoverWithoutBreak", two + "\n" + "junk", 2, 1},
        {"crLfAndByteOrderMark", "\xEF\xBB\xBF" + Data(0, 4) + "\r\n" + kEnd + "\r\n\r\n" + Data(8, 1) + "\r\n", 2, 1},
        {"longLineIsOneLine", two + std::string(500, 'x') + "\n" + "y\n", 2, 2},
        {"noEndRecord", Data(0, 4) + "\n" + Data(8, 4), 0, 0},
        {"refusedFile", Data(0, 4) + "\nbad\n" + kEnd + "\nmore\n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* f = TextStream(c.text);
        const HexTrailer t = FindHexTrailer(f);
        std::fclose(f);
        EXPECT_EQ(t.endLine, c.endLine);
        EXPECT_EQ(t.unreadLines, c.unread);
    }
    EXPECT_EQ(HexTrailerText("a.hex", HexTrailer{7, 1}), "a.hex: 1 Zeile nach dem Ende-Satz (Zeile 7) wurde nicht gelesen");
    EXPECT_EQ(HexTrailerText("a.hex", HexTrailer{2, 5}), "a.hex: 5 Zeilen nach dem Ende-Satz (Zeile 2) wurden nicht gelesen");
    EXPECT_EQ(HexTrailerText("a.hex", HexTrailer{}), "");
}

TEST(HexReader, laterRecordsOverwrite_untouchedBytesStayFF)
{
    // The fill counts up from its start value, so 0x0106 keeps 0x10 + 6 = 0x16 while the later
    // two-byte record replaces 0x0104 and 0x0105.
    const Read r = ReadText(Data(0x0100, 16, 0x10) + "\n" + Data(0x0104, 2, 0xA0) + "\n" + kEnd);
    ASSERT_EQ(r.result, 0);
    const auto& b = r.image[0].Bytes;
    EXPECT_EQ(b[0x00FF], 0xFF);
    EXPECT_EQ(b[0x0100], 0x10);
    EXPECT_EQ(b[0x0104], 0xA0);
    EXPECT_EQ(b[0x0105], 0xA1);
    EXPECT_EQ(b[0x0106], 0x16);
    EXPECT_EQ(b[0x0110], 0xFF);
}

TEST(HexReader, errorList_isOptionalAndStoredDataStays)
{
    FirmwareImage image;
    ASSERT_EQ(CreateFirmwareImage(image), 0);
    // The bad checksum is on the second record, so bytes 0 and 1 are stored as 0x55 and 0x56, and
    // byte 2 keeps its fill.
    std::FILE* f = TextStream(Data(0, 2, 0x55) + "\n" + WithSum(Data(2, 2), "00") + "\n");
    EXPECT_EQ(ReadIntelHex(f, 2, image.data(), nullptr), -1);
    std::fclose(f);
    EXPECT_EQ(image[0].Bytes[1], 0x56);
    EXPECT_EQ(image[0].Bytes[2], 0xFF);
}

TEST(ImageBuffers, createAndDestroy)
{
    ImageBuffer b;
    ASSERT_EQ(CreateImageBuffer(0x3A00, 0x3FFF, 0xFFFF, 0xA5, b), 0);
    EXPECT_EQ(b.LowestWritten, 0x3FFFu);
    EXPECT_EQ(b.HighestWritten, 0x3A00u);
    EXPECT_EQ(b.Bytes.size(), 1536u);
    EXPECT_EQ(b.Bytes.back(), 0xA5);
    EXPECT_EQ(DestroyImageBuffer(b), 0);
    EXPECT_TRUE(b.Bytes.empty());
    EXPECT_EQ(b.First + b.Last + b.LowestWritten + b.HighestWritten + b.AddressMask, 0u);
    // A last address below the first is refused and leaves the buffer empty.
    EXPECT_EQ(CreateImageBuffer(10, 9, 0xFFFFFFFF, 0xFF, b), -1);
    EXPECT_TRUE(b.Bytes.empty());
}

TEST(HexReader, addressMask_appliesBeforeRangeTestAndPlacement)
{
    ImageBuffer b;
    // 0x1210 masked with 0xFF is 0x10, inside the buffer; unmasked it would lie above 0x00FF and
    // be dropped.
    ASSERT_EQ(CreateImageBuffer(0x0000, 0x00FF, 0x000000FF, 0xFF, b), 0);
    std::FILE* f = TextStream(Data(0x1210, 2, 0x77) + "\n" + kEnd);
    EXPECT_EQ(ReadIntelHex(f, 1, &b, nullptr), 0);
    std::fclose(f);
    EXPECT_EQ(b.Bytes[0x10], 0x77);
    EXPECT_EQ(b.LowestWritten, 0x10u);
}

struct CountCase {
    const char* name;
    std::string text;
    int blocks;
};

class BlockCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(BlockCounts, fromTheHighestAddressOfBufferZero)
{
    const Read r = ReadText(GetParam().text + "\n" + kEnd);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(BlockCount(r.image[0]), GetParam().blocks);
}

// The count is the highest written address / 64 + 1: 0x39FF gives 231 + 1 = 232, and 0x010F gives
// 4 + 1 = 5, so untouched blocks below the data count too. With nothing written in buffer 0 it is
// 0.
INSTANTIATE_TEST_SUITE_P(
    Update, BlockCounts,
    ::testing::Values(CountCase{"fullBufferZero", Data(0x39FF, 1), 232}, CountCase{"highest3F", Data(0x003F, 1), 1},
                      CountCase{"highest40", Data(0x0040, 1), 2}, CountCase{"data100to10F", Data(0x0100, 16), 5},
                      CountCase{"onlyBufferOne", Data(0x3A00, 16), 0},
                      CountCase{"nothing", Rec(0x05, 0, {0, 0, 0, 0}), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame holds the block index, a byte expected to be 0, 64 data bytes at 2..65, and at 66 the
// sum of index and data mod 256.
TEST(BlockFrames, layoutAndPlainSum)
{
    const Read r = ReadText(Data(0x0040, 1, 0x5A) + "\n" + kEnd);
    const BlockFrame ff = BuildBlockFrame(r.image[0], 0);
    EXPECT_EQ(ff[0], 0);
    EXPECT_EQ(ff[2], 0xFF);
    // 64 * 255 = 16320, of which the cast keeps 0xC0; index 0 adds nothing.
    EXPECT_EQ(ff[66], static_cast<std::uint8_t>(64 * 0xFF));
    const BlockFrame one = BuildBlockFrame(r.image[0], 1);
    EXPECT_EQ(one[0], 1);
    EXPECT_EQ(one[1], 0);
    EXPECT_EQ(one[2], 0x5A);
    EXPECT_EQ(one[3], 0xFF);
    EXPECT_EQ(one[65], 0xFF);

    FirmwareImage blank;
    ASSERT_EQ(CreateFirmwareImage(blank), 0);
    EXPECT_EQ(BuildBlockFrame(blank[0], 1)[66], 0xC1) << "(1 + 0 + 64 * 255) mod 256";
    // The last index of a full buffer 0, 14848 / 64 - 1, still fits the one index byte.
    EXPECT_EQ(BuildBlockFrame(blank[0], 231)[0], 231);
}

} // namespace
} // namespace vorlo::test
