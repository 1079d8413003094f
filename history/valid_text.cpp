/*
 * Checks text for well-formed UTF-8 and rewrites text that is not. The three public functions walk
 * the input by SequenceLength and advance by a whole sequence when one is found; on a 0,
 * IsValidUtf8 stops, while the other two deal with one byte and try again at the next.
 * SequenceLength reads the first byte unchecked, so its callers test for empty text first.
 */
#include "history/valid_text.h"

#include <cstdint>
#include <cstdio>

namespace vorlo::history {

namespace {

// Length of the well-formed UTF-8 sequence at the start of text (RFC 3629:
// no overlong forms, no surrogates, nothing above U+10FFFF); 0 when the
// first byte starts none.
std::size_t SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t b = byte(0);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        // Narrowing the second byte is enough: E0 80 80 would be an overlong form, ED A0 80 the
        // surrogate U+D800.
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < n) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return n;
}

} // namespace

bool IsValidUtf8(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t n = SequenceLength(text);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

std::string ValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = SequenceLength(text);
        if (n == 0) {
            // U+FFFD, once per bad byte: a cut-off E2 82 gives two.
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out;
}

std::string EscapedBytes(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        const std::size_t n = SequenceLength(text);
        const auto b = static_cast<std::uint8_t>(text[0]);
        if (n == 0 || b < 0x20 || b == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
            text.remove_prefix(1);
            continue;
        }
        // Doubled so that a backslash in the text is not mistaken for an escape: a tab becomes
        // \x09, the four characters \x09 become \\x09.
        if (b == '\\') out += '\\';
        out.append(text.substr(0, n));
        text.remove_prefix(n);
    }
    return out;
}

} // namespace vorlo::history
