/*
 * Translates error codes into their fixed names and back, searching one table for both directions
 * so that they cannot disagree.
 */
#include "common/error_code.h"

#include <array>
#include <utility>

namespace vorlo {

namespace {

// A new code needs a line here and a larger size. With the size raised but no line added, the last
// entry would pair an empty name with the first code.
constexpr std::array<std::pair<ErrorCode, std::string_view>, 19> kNames{{
    {ErrorCode::NoAdapter, "no-adapter"},
    {ErrorCode::PortNotFound, "port-not-found"},
    {ErrorCode::AdapterBusy, "adapter-busy"},
    {ErrorCode::AccessDenied, "access-denied"},
    {ErrorCode::NotConnected, "not-connected"},
    {ErrorCode::NoAnswer, "no-answer"},
    {ErrorCode::WrongAnswer, "wrong-answer"},
    {ErrorCode::VerificationFailed, "verification-failed"},
    {ErrorCode::BootloaderRefused, "bootloader-refused"},
    {ErrorCode::Interrupted, "interrupted"},
    {ErrorCode::BadFile, "bad-file"},
    {ErrorCode::Usage, "usage"},
    {ErrorCode::IncompatibleDevice, "incompatible-device"},
    {ErrorCode::Differences, "differences"},
    {ErrorCode::IoError, "io-error"},
    {ErrorCode::HistoryLost, "history-lost"},
    {ErrorCode::IncompleteBackup, "incomplete-backup"},
    {ErrorCode::NoUnit, "no-unit"},
    {ErrorCode::Failed, "failed"},
}};

} // namespace

std::string_view ErrorCodeName(ErrorCode code)
{
    for (const auto& [c, name] : kNames)
        if (c == code) return name;
    // A code without a line in the table reads as a general failure.
    return "failed";
}

// The name must match exactly, including case; code is left untouched when false is returned.
bool ErrorCodeFromName(std::string_view name, ErrorCode& code)
{
    for (const auto& [c, n] : kNames) {
        if (n == name) {
            code = c;
            return true;
        }
    }
    return false;
}

} // namespace vorlo
