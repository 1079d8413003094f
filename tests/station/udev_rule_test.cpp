#include "common/udev_rule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vorlo {
namespace {

// The packaged rule gives both adapter kinds to the plugdev group and keeps
// ModemManager from probing them, which would hold a station's adapter busy.
TEST(UdevRule, eachAdapterKindGetsGroupModeAndModemManagerIgnore)
{
    std::ifstream in(std::filesystem::path(VORLO_SOURCE_DIR) / "packaging" / kUdevRuleFile);
    ASSERT_TRUE(in) << kUdevRuleFile;
    for (const char* product : {"6001", "6015"}) {
        SCOPED_TRACE(product);
        const std::string match = std::string("ATTR{idProduct}==\"") + product + "\"";
        int rules = 0;
        in.clear();
        in.seekg(0);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#' || line.find(match) == std::string::npos) continue;
            ++rules;
            for (const char* setting : {"SUBSYSTEM==\"usb\"", "ATTR{idVendor}==\"0403\"", "GROUP=\"plugdev\"",
                                     "MODE=\"0664\"", "ENV{ID_MM_DEVICE_IGNORE}=\"1\""})
                EXPECT_NE(line.find(setting), std::string::npos) << setting << " missing in: " << line;
        }
        EXPECT_EQ(rules, 1);
    }
}

} // namespace
} // namespace vorlo
