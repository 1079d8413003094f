#pragma once

#include "tests/link/link_fixture.h"
#include "tests/update/hex_text.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "sim/sim_driver.h"
#include "update/bootloader_transfer.h"
#include "update/intel_hex.h"
#include "update/update_flow.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vorlo::test {

constexpr std::uint32_t kPort = 305419896;

// Records what the transfer shows besides the log.
struct RecordingView final : FlashView {
    void TransferStarted(int blocks) override { started.push_back(blocks); }
    void BlockAttempt(int index, int) override { attempts.push_back(index); }
    void TransferEnded(bool success) override { ended.push_back(success); }
    void Beep(BeepKind kind) override { beeps.push_back(kind); }
    std::vector<int> started;
    std::vector<int> attempts;
    std::vector<bool> ended;
    std::vector<BeepKind> beeps;
};

inline FirmwareImage ImageOf(const std::string& hex)
{
    FirmwareImage image;
    EXPECT_EQ(CreateFirmwareImage(image), 0);
    std::FILE* f = TextStream(hex);
    EXPECT_EQ(ReadIntelHex(f, 2, image.data(), nullptr), 0);
    std::fclose(f);
    return image;
}

// A device that was connected and sent into its bootloader, as the update
// flow leaves it; the trace and the log start empty after that.
class Bootloading {
public:
    explicit Bootloading(const std::string& deviceExtra = "", const std::string& adapterExtra = "")
        : w(vorlo::testing::OneAdapter(adapterExtra, deviceExtra))
    {
        const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
        CommandModePowerUp(*w.env, h);
        EXPECT_TRUE(EnterUpdateMode(*w.env, h));
        CloseLink(*w.env, h);
        w.log.Clear();
        skip_ = w.Events().size();
    }

    sim::SimDriver& Sim() { return static_cast<sim::SimDriver&>(*w.driver); }
    sim::SimDevice& Device() { return *Sim().Device(0); }

    // The trace since the set-up, one entry per event, a 67-byte block as
    // "tx block i" and its echo as "rx echo i".
    std::vector<std::string> Wire() const
    {
        std::vector<std::string> out;
        const auto all = w.Events();
        for (std::size_t k = skip_; k < all.size(); ++k) {
            const std::string& e = all[k];
            const bool tx = e.rfind("tx ", 0) == 0;
            const bool rx = e.rfind("rx ", 0) == 0;
            if ((tx || rx) && e.size() == 3 + 67 * 3 - 1) {
                const int index = std::stoi(e.substr(3, 2), nullptr, 16);
                out.push_back(std::string(tx ? "tx block " : "rx echo ") + std::to_string(index));
            } else {
                out.push_back(e);
            }
        }
        return out;
    }

    vorlo::testing::SimWorld w;

private:
    std::size_t skip_ = 0;
};

} // namespace vorlo::test
