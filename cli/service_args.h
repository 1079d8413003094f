#pragma once

#include "service/calibration.h"

#include <optional>
#include <string>

namespace vorlo::cli {

// A whole number in decimal or with 0x in hexadecimal, within [minimum, maximum].
std::optional<int> ParseNumberInRange(const std::string& text, int minimum, int maximum);

// The complaint about a number out of its range: the range and what came.
std::string RangeError(int minimum, int maximum, const std::string& got);

// "" for the name of a lot, else the complaint: an empty or blank lot names
// none (the station's --lot and the history's filter alike).
std::string LotError(const std::string& value);

// A tester mark as typed: ASCII or Latin-1 characters (given in UTF-8), at
// most three; missing ones are 0 as with an empty edit. False when it does
// not fit.
bool ParseTester(const std::string& text, TesterMark& mark);

// "" when ParseTester takes text, else the complaint.
std::string TesterError(const std::string& text);

} // namespace vorlo::cli
