#include "capture/operation_tap.h"

#include "link/adapters.h"
#include "protocol/frames.h"
#include "protocol/status_record.h"
#include "update/block_frame.h"

#include <algorithm>

namespace vorlo::capture {

OperationFacts OperationTap::Take()
{
    std::lock_guard guard(lock_);
    for (auto& [h, e] : links_) Settle(e);
    OperationFacts taken = std::move(facts_);
    facts_ = {};
    return taken;
}

OperationFacts OperationTap::Peek()
{
    std::lock_guard guard(lock_);
    for (auto& [h, e] : links_) Settle(e);
    return facts_;
}

FtStatus OperationTap::Open(std::uint32_t index, FtHandle& handle)
{
    const FtStatus st = inner().Open(index, handle);
    if (st == ft::OK) {
        std::lock_guard guard(lock_);
        Exchange e;
        e.index = index;
        links_[handle] = e;
    }
    return st;
}

FtStatus OperationTap::Close(FtHandle handle)
{
    {
        std::lock_guard guard(lock_);
        auto it = links_.find(handle);
        if (it != links_.end()) {
            Settle(it->second);
            links_.erase(it);
        }
    }
    return inner().Close(handle);
}

FtStatus OperationTap::ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value)
{
    const FtStatus st = inner().ReadEE(handle, wordOffset, value);
    if (st != ft::OK || (wordOffset != kPortIdWordHigh && wordOffset != kPortIdWordLow)) return st;
    std::lock_guard guard(lock_);
    auto it = links_.find(handle);
    if (it == links_.end()) return st;
    Exchange& e = it->second;
    e.portWords[wordOffset == kPortIdWordHigh ? 0 : 1] = value;
    if (++e.portWordsSeen == 2) portIdOfIndex_[e.index] = PortIdFromWords(e.portWords[0], e.portWords[1]);
    return st;
}

FtStatus OperationTap::Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written)
{
    if (beforeWrite_) beforeWrite_();
    {
        std::lock_guard guard(lock_);
        Exchange& e = links_[handle];
        Settle(e);
        e.sent.assign(data, data + count);
        // The adapter that talks is the one the operation is about.
        const auto port = portIdOfIndex_.find(e.index);
        if (port != portIdOfIndex_.end()) facts_.portId = port->second;
    }
    return inner().Write(handle, data, count, written);
}

FtStatus OperationTap::SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode)
{
    {
        // Switching the device's supply or mode is about that adapter too:
        // a disconnect sends no frame at all.
        std::lock_guard guard(lock_);
        const auto link = links_.find(handle);
        if (link != links_.end()) {
            const auto port = portIdOfIndex_.find(link->second.index);
            if (port != portIdOfIndex_.end()) facts_.portId = port->second;
        }
    }
    return inner().SetBitMode(handle, mask, mode);
}

FtStatus OperationTap::Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got)
{
    const FtStatus st = inner().Read(handle, buffer, count, got);
    if (got > 0 && got <= count) {
        std::lock_guard guard(lock_);
        auto& received = links_[handle].received;
        received.insert(received.end(), buffer, buffer + got);
    }
    return st;
}

void OperationTap::Settle(Exchange& e)
{
    const auto& tx = e.sent;
    const auto& rx = e.received;
    if (tx.size() == 3 && tx[2] == static_cast<std::uint8_t>(tx[0] + tx[1])) {
        const std::uint8_t value = tx[0];
        const std::uint8_t reg = tx[1];
        const std::uint8_t* answer = rx.size() > kEchoLength ? rx.data() + kEchoLength : nullptr;
        const int answerLength = static_cast<int>(rx.size() > kEchoLength ? rx.size() - kEchoLength : 0);
        if (reg == REG_COMMAND && value == CMD_IDENTIFY) {
            if (answer != nullptr)
                if (const auto id = DecodeIdentityAnswer(answer, answerLength)) {
                    facts_.hardwareId = id->hardwareId;
                    facts_.firmwareVersion = id->firmwareVersion;
                }
        } else if (reg == REG_COMMAND && value == CMD_READ_ALL) {
            ++facts_.readAlls;
            // The record follows the echo; only one with the right sum counts.
            if (answerLength >= static_cast<int>(kStatusRecordLength) &&
                SumMatches(answer + answerLength - kStatusRecordLength, kStatusRecordLength)) {
                const StatusRecord r = DecodeStatusRecord(answer + answerLength - kStatusRecordLength);
                if (!facts_.settingsFirst) facts_.settingsFirst = r.settings;
                if (!facts_.cellsWritten.empty()) facts_.settingsAfterWrite = r.settings;
                if (!facts_.referencesFirst) facts_.referencesFirst = r.references;
                facts_.referencesLast = r.references;
                facts_.hardwareId = r.hardwareId;
                facts_.firmwareVersion = r.firmwareVersion;
            } else {
                ++facts_.readAllsFailed;
            }
        } else if (reg == REG_COMMAND && value == CMD_TEACH_REFERENCE) {
            ++facts_.teachCommands;
        } else if (reg < REG_READ_BYTE) {
            facts_.cellsWritten.emplace_back(reg, value);
        }
    } else if (tx.size() == static_cast<std::size_t>(kBlockFrameLength)) {
        ++facts_.blockFrames;
        facts_.lastBlock = tx[0] | (tx[1] << 8);
        // The answer byte follows the frame's echo.
        facts_.lastBlockAccepted = rx.size() > tx.size() && rx[tx.size()] == kBlockProgrammed;
        if (rx.size() > tx.size() && !facts_.lastBlockAccepted) ++facts_.blocksRefused;
        if (facts_.lastBlockAccepted) {
            auto& bytes = facts_.blocksProgrammed[*facts_.lastBlock];
            std::copy(tx.begin() + 2, tx.begin() + 2 + kBlockDataBytes, bytes.begin());
        }
    }
    e.sent.clear();
    e.received.clear();
}

} // namespace vorlo::capture
