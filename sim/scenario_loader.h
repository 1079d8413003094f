#pragma once

#include "sim/scenario.h"

#include <optional>
#include <string>

namespace vorlo::sim {

struct ParseResult {
    std::optional<Scenario> scenario;
    std::string error; // "<source>: key \"...\": expected ..., got ..."
};

// source names the text in messages: a file path, or what the text is.
ParseResult ParseScenario(const std::string& text, const std::string& source);

} // namespace vorlo::sim
