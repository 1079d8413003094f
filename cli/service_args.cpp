#include "cli/service_args.h"

#include "common/translate.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace vorlo::cli {

std::optional<int> ParseNumberInRange(const std::string& text, int minimum, int maximum)
{
    if (text.empty() || text.size() > 12) return std::nullopt;
    int base = 10;
    std::string digits = text;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text.substr(2);
    }
    for (char c : digits) {
        const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        if (!ok) return std::nullopt;
    }
    errno = 0;
    const long long v = std::strtoll(digits.c_str(), nullptr, base);
    if (errno != 0 || v < minimum || v > maximum) return std::nullopt;
    return static_cast<int>(v);
}

std::string RangeError(const char* what, int minimum, int maximum, const std::string& got)
{
    return Format(Tr("%s: erwartet eine Zahl %d bis %d (dezimal oder 0x..), erhalten \"%s\"").c_str(), what,
                  minimum, maximum, got.c_str());
}

} // namespace vorlo::cli
