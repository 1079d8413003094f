/*
 * Gives an unset variable as an empty string, the same as one set to nothing.
 */
#include "common/environment.h"

#include <cstdlib>

namespace vorlo {

std::string EnvironmentValue(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

} // namespace vorlo
