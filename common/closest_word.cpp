/*
 * Finds the candidate nearest to a mistyped word. ClosestWord first compares by Distance, within a
 * limit set by the candidate's length, and tries the word as a beginning only when nothing was
 * near enough. Only the typed word is lowercased, so candidates are expected in lower case.
 */
#include "common/closest_word.h"

#include "common/text.h"

#include <algorithm>

namespace vorlo {

namespace {

// Edits between a and b, a swap of two neighbours counting as one.
std::size_t Distance(const std::string& a, const std::string& b)
{
    // d[i][j] holds the edits between the first i characters of a and the first j of b.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Makes "lsit" one edit from "list" instead of two, which a four-letter candidate
            // would not allow.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

} // namespace

std::optional<std::string> ClosestWord(const std::string& word, const std::vector<std::string>& candidates)
{
    const std::string typed = AsciiLower(word);
    if (typed.empty()) return std::nullopt;
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    for (const std::string& c : candidates) {
        const std::size_t d = Distance(typed, c);
        // Short words leave little to recognise them by.
        const std::size_t allowed = c.size() <= 4 ? 1 : 2;
        // On a tie the earlier candidate stays.
        if (d <= allowed && (!best || d < bestDistance)) {
            best = c;
            bestDistance = d;
        }
    }
    if (best) return best;
    std::vector<std::string> starting;
    // A single letter is too little to count as a beginning.
    for (const std::string& c : candidates)
        if (typed.size() >= 2 && c.rfind(typed, 0) == 0) starting.push_back(c);
    if (starting.size() == 1) return starting.front();
    return std::nullopt;
}

} // namespace vorlo
