#include "common/error_code.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vorlo {
namespace {

// Scripts compare these names; two codes sharing one, or a name that does not
// lead back to its code, would make a failure look like another.
TEST(ErrorCode, EveryCodeHasItsOwnNameThatLeadsBack)
{
    std::set<std::string> seen;
    for (int i = 0; i <= static_cast<int>(ErrorCode::Failed); ++i) {
        const auto code = static_cast<ErrorCode>(i);
        const std::string name(ErrorCodeName(code));
        EXPECT_TRUE(seen.insert(name).second) << name;
        ErrorCode back{};
        ASSERT_TRUE(ErrorCodeFromName(name, back)) << name;
        EXPECT_EQ(back, code) << name;
    }
    ErrorCode unused{};
    EXPECT_FALSE(ErrorCodeFromName("no such code", unused));
}

} // namespace
} // namespace vorlo
