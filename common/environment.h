#pragma once

#include <string>

namespace vorlo {

// The environment variable's value; empty when it is not set.
std::string EnvironmentValue(const char* name);

} // namespace vorlo
