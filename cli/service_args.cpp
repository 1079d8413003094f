/*
 * Checks values typed as command arguments and words the complaints about them. The parsers report
 * only success or failure; TesterError reruns ParseTester, so check and complaint cannot disagree.
 */
#include "cli/service_args.h"

#include "common/text.h"
#include "common/translate.h"

namespace vorlo::cli {

std::optional<int> ParseNumberInRange(const std::string& text, int minimum, int maximum)
{
    // A negative maximum would become a huge unsigned bound in the cast below, so it is refused
    // first.
    if (maximum < 0 || maximum < minimum) return std::nullopt;
    const auto n = ParseUnsigned(text, static_cast<std::uint64_t>(maximum));
    if (!n || static_cast<long long>(*n) < minimum) return std::nullopt;
    return static_cast<int>(*n);
}

std::string LotError(const std::string& value)
{
    if (!Trimmed(value).empty()) return {};
    return Tr("erwartet den Namen eines Loses, erhalten einen leeren Text");
}

std::string RangeError(int minimum, int maximum, const std::string& got)
{
    return Format(Tr("erwartet eine Zahl %d bis %d (dezimal oder 0x..), erhalten \"%s\"").c_str(), minimum,
                  maximum, got.c_str());
}

bool ParseTester(const std::string& text, TesterMark& mark)
{
    // Cleared first, so characters not given stay 0; after a false return the mark may hold the
    // characters before the bad one.
    mark = {0, 0, 0};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned code = c;
        if (c >= 0x80) {
            // Two-byte UTF-8 sequences reach up to U+07FF; only U+0080..U+00FF fit a byte.
            if ((c & 0xE0) != 0xC0 || i + 1 >= text.size()) return false;
            const auto c2 = static_cast<unsigned char>(text[i + 1]);
            if ((c2 & 0xC0) != 0x80) return false;
            // "ä" arrives as C3 A4 and gives 0x03 << 6 | 0x24 = 0xE4. Overlong forms such as C1 81
            // (0x41) fall below 0x80 and are refused.
            code = ((c & 0x1Fu) << 6) | (c2 & 0x3Fu);
            if (code > 0xFF || code < 0x80) return false;
            ++i;
        }
        // A typed NUL would look like a missing character; a fourth character has no room.
        if (code == 0 || n >= mark.size()) return false;
        mark[n++] = static_cast<std::uint8_t>(code);
    }
    return true;
}

std::string TesterError(const std::string& text)
{
    TesterMark mark{};
    if (ParseTester(text, mark)) return {};
    return Format(Tr("erwartet bis zu drei Zeichen (Latin-1), erhalten \"%s\"").c_str(), text.c_str());
}

} // namespace vorlo::cli
