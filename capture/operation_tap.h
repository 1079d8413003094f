#pragma once

#include "link/forwarding_driver.h"
#include "update/block_frame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vorlo::capture {

// What crossed the link during one operation, as far as a record needs it.
struct OperationFacts {
    std::optional<std::uint32_t> portId;
    std::optional<std::uint16_t> hardwareId;
    std::optional<std::uint8_t> firmwareVersion;
    // The settings and references of the first and of the last good read-all.
    std::optional<std::array<std::uint8_t, 16>> settingsFirst;
    std::optional<std::array<std::uint16_t, 3>> referencesFirst;
    std::optional<std::array<std::uint16_t, 3>> referencesLast;
    // The settings of the last good read-all after a cell was written: what
    // a send's verification read back.
    std::optional<std::array<std::uint8_t, 16>> settingsAfterWrite;
    int readAlls = 0;
    int readAllsFailed = 0;
    // Cells written with a register frame, in order (address, value).
    std::vector<std::pair<std::uint8_t, std::uint8_t>> cellsWritten;
    int teachCommands = 0;
    // The bootloader transfer: block frames sent, refused, the last block sent
    // and whether its answer was "programmed".
    int blockFrames = 0;
    int blocksRefused = 0;
    std::optional<int> lastBlock;
    bool lastBlockAccepted = false;
    // The image bytes of every block the bootloader answered "programmed",
    // by index, as they went out (the last such attempt at each): what the
    // device holds now, whatever became of the file since.
    std::map<int, std::array<std::uint8_t, kBlockDataBytes>> blocksProgrammed;
};

// Sits between the program and its adapter driver and watches what passes:
// the register frames sent and the replies that follow, the bootloader's
// block frames and answers, the PortId of each opened adapter. It changes
// nothing and costs the exchange no time worth the name; the record is made
// from it after the operation.
class OperationTap final : public ForwardingDriver {
public:
    explicit OperationTap(FtdiDriver& inner) : ForwardingDriver(inner) {}
    explicit OperationTap(std::unique_ptr<FtdiDriver> owned) : ForwardingDriver(std::move(owned)) {}

    // What was seen since the last Take (or the start); starts afresh.
    OperationFacts Take();
    // The same without starting afresh.
    OperationFacts Peek();

    FtStatus Open(std::uint32_t index, FtHandle& handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value) override;
    FtStatus Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
    FtStatus Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    FtStatus SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) override;

    // Called before every frame goes out: whatever the program said before
    // it was no final word, the work goes on.
    void BeforeWrite(std::function<void()> call) { beforeWrite_ = std::move(call); }

private:
    struct Exchange {
        std::vector<std::uint8_t> sent;
        std::vector<std::uint8_t> received;
        std::uint32_t index = 0;
        std::uint16_t portWords[2] = {0, 0};
        int portWordsSeen = 0;
    };
    void Settle(Exchange& e); // reads the finished exchange into facts_

    std::function<void()> beforeWrite_;
    std::mutex lock_;
    std::map<FtHandle, Exchange> links_;
    std::map<std::uint32_t, std::uint32_t> portIdOfIndex_;
    OperationFacts facts_;
};

} // namespace vorlo::capture
