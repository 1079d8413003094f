#include "capture/operation_record.h"

#include "common/file_path.h"
#include "common/translate.h"
#include "common/sha256.h"
#include "history/valid_text.h"
#include "protocol/frames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <cstdio>

namespace vorlo::capture {

namespace {

bool IsStampCell(std::uint8_t a)
{
    return a == EE_TESTER_1 || a == EE_TESTER_2 || a == EE_TESTER_3 || a == EE_FIRST_CAL_DAY ||
           a == EE_FIRST_CAL_MONTH || a == EE_FIRST_CAL_YEAR;
}

template <typename Array> nlohmann::ordered_json List(const Array& values)
{
    auto j = nlohmann::ordered_json::array();
    for (auto v : values) j.push_back(v);
    return j;
}

} // namespace

history::Record MakeRecord(const OperationEnd& end, const OperationFacts& f)
{
    history::Record r;
    r.program = end.program;
    r.version = VORLO_VERSION_TEXT;
    r.operation = end.operation;
    r.ok = end.ok;
    r.errorCode = end.errorCode;
    r.message = end.message;
    r.simulated = end.simulated;
    r.portId = end.portId ? end.portId : f.portId;
    if (f.hardwareId) r.hardwareId = *f.hardwareId;
    if (f.firmwareVersion) r.firmwareVersion = *f.firmwareVersion;

    nlohmann::ordered_json d = nlohmann::ordered_json::object();
    if (f.settingsFirst) d["settingsRead"] = List(*f.settingsFirst);
    const bool sending = end.operation == "send";
    auto sent = nlohmann::ordered_json::object();
    auto written = nlohmann::ordered_json::array();
    auto stamp = nlohmann::ordered_json::object();
    for (const auto& [address, value] : f.cellsWritten) {
        if (sending && address < 16) sent[std::to_string(address)] = value;
        else if (IsStampCell(address)) stamp[Format("0x%02X", address)] = value;
        else written.push_back({{"address", address}, {"value", value}});
    }
    if (sending && !sent.empty()) {
        // As a block when every byte went out, as the cells otherwise.
        if (sent.size() == 16) {
            auto block = nlohmann::ordered_json::array();
            for (int a = 0; a < 16; ++a) block.push_back(sent[std::to_string(a)]);
            d["settingsSent"] = block;
        } else {
            d["settingsSent"] = sent;
        }
        if (f.settingsAfterWrite) d["settingsReadBack"] = List(*f.settingsAfterWrite);
    }
    if (f.teachCommands > 0 || end.operation == "calibrate") {
        if (f.referencesFirst) d["referencesBefore"] = List(*f.referencesFirst);
        if (f.referencesLast) d["referencesAfter"] = List(*f.referencesLast);
        d["teachCommands"] = f.teachCommands;
    }
    if (!stamp.empty()) d["stamp"] = stamp;
    if (!written.empty()) d["eepromWritten"] = written;
    if (f.blockFrames > 0) {
        d["blockFrames"] = f.blockFrames;
        d["blocksRefused"] = f.blocksRefused;
        if (f.lastBlock) d["lastBlock"] = *f.lastBlock;
        if (!f.lastBlockAccepted && f.lastBlock) d["failedBlock"] = *f.lastBlock;
    }
    if (!f.blocksProgrammed.empty()) {
        // The file may have changed since it was loaded, or hold more than
        // went out: these are the bytes the device took, block by block.
        Sha256 hash;
        for (const auto& [index, bytes] : f.blocksProgrammed) hash.Update(bytes.data(), bytes.size());
        d["flashedSha256"] = hash.HexDigest();
        d["flashedBytes"] = f.blocksProgrammed.size() * kBlockDataBytes;
    }
    if (end.operation == "watch" || end.operation == "poll") {
        // vorlo watch connects with a read of its own before the first tick;
        // the window polls a device connected before.
        const int good = f.readAlls - f.readAllsFailed;
        d["ticks"] = end.operation == "watch" ? std::max(0, good - 1) : good;
        d["failures"] = f.readAllsFailed;
    }
    for (const auto& [key, value] : end.extra.items()) d[key] = value;
    // Text that is no UTF-8 cannot go into JSON; whatever slipped past
    // ValidUtf8 is replaced rather than thrown about.
    r.details = d.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return r;
}

nlohmann::ordered_json FirmwareFileDetails(const std::string& path)
{
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // Where it was, not where the command happened to run; a name that is
    // no UTF-8 is stored readable, and as its bytes were.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    const std::string where = ec ? path : absolute.string();
    j["hexFile"] = history::ValidUtf8(where);
    if (!history::IsValidUtf8(where)) j["hexFileBytes"] = history::EscapedBytes(where);
    std::FILE* f = OpenFile(path, "rb");
    if (f == nullptr) return j;
    Sha256 hash;
    unsigned char buffer[8192];
    std::size_t n = 0;
    std::uint64_t size = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        hash.Update(buffer, n);
        size += n;
    }
    const bool good = !std::ferror(f);
    std::fclose(f);
    if (!good) return j;
    j["sha256"] = hash.HexDigest();
    j["hexBytes"] = size;
    return j;
}

} // namespace vorlo::capture
