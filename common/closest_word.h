#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorlo {

// The candidate a mistyped word most likely meant: one or two letters
// wrong, missing, extra or swapped ("rad", "lsit", "flsh"), or the start of
// exactly one candidate ("cal"). Nothing when no candidate is that close.
std::optional<std::string> ClosestWord(const std::string& word, const std::vector<std::string>& candidates);

} // namespace vorlo
