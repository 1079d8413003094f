/*
 * Reads a range of EEPROM cells or writes a single one, and hands dump and restore on to their own
 * functions. RunEeprom chooses by the action word. Read checks its range and Write gets its
 * confirmation before a session is opened, and both read the device through ConnectAndRead before
 * they touch any cell. A write counts as done only when the value read back matches.
 */
#include "cli/cli_context.h"
#include "common/file_path.h"
#include "cli/device_read.h"
#include "cli/eeprom_backup.h"
#include "cli/eeprom_dump_file.h"
#include "cli/service_args.h"
#include "common/translate.h"
#include "service/calendar.h"
#include "service/eeprom_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

namespace vorlo::cli {

namespace {

int Read(CliContext& ctx, const CommandArgs& args)
{
    const int from = args.from;
    // Without an end address the range is one cell: from = 12 reads 12 to 12.
    const int to = args.toGiven ? args.to : args.from;
    // Refused before the session is opened, as a usage error and not as a device failure.
    if (from > to) {
        return ctx.Fail(ErrorCode::Usage, Format(Tr("Startadresse %d liegt über der Endadresse %d").c_str(), from, to),
                        kExitUsage);
    }

    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "eeprom")) return kExitDeviceFailure;
    const auto cells = ReadEepromRange(session.env(), session.handle(), from, to);
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    // JSON object keys are strings, hence the conversion; a cell without a valid answer is kept as
    // null.
    for (const auto& c : cells)
        values[std::to_string(c.address)] = c.value ? nlohmann::ordered_json(*c.value) : nlohmann::ordered_json();
    // Stored before the check for gaps, so the cells that did answer are reported even when the
    // command fails.
    ctx.SetResult({{"cells", values}});
    const std::string unreadable = UnreadableRanges(cells);
    if (unreadable.empty()) return kExitOk;
    return ctx.Fail(ErrorCode::NoAnswer, Format(Tr("ohne gültige Antwort: Adresse %s").c_str(), unreadable.c_str()));
}

int Write(CliContext& ctx, const CommandArgs& args)
{
    const int address = args.address;
    const int value = args.value;
    if (!args.yes &&
        !ctx.Confirm(Tr("ACHTUNG:\nSoll das EEprom an der angegebenen Adresse überschrieben werden?\n")))
        return ctx.Fail(ErrorCode::Failed, Tr("abgebrochen, nichts geschrieben"));

    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "eeprom")) return kExitDeviceFailure;
    // The casts keep only the low 8 bits, and nothing here checks the range: address and value
    // must already lie within 0 to 255, or 256 would become 0.
    const auto a = static_cast<std::uint8_t>(address);
    WriteEepromByte(session.env(), session.handle(), a, static_cast<std::uint8_t>(value));
    // The device never confirms a write; reading it back is the only proof.
    const auto back = ReadEepromByte(session.env(), session.handle(), a, kEditorReadPauseMs);
    if (back && *back == value) {
        session.env().log.Line(EepromListingLine(a, *back));
        return kExitOk;
    }
    // A wrong value and a missing answer get different codes: in the first case the cell's content
    // is known, in the second it is not.
    if (back)
        return ctx.Fail(ErrorCode::VerificationFailed,
                        Format(Tr("Adresse %d: geschrieben %d, gelesen %d").c_str(), address, value, *back));
    return ctx.Fail(ErrorCode::NoAnswer,
                    Format(Tr("Adresse %d: geschrieben %d, Rücklesen ohne gültige Antwort").c_str(), address, value));
}

} // namespace

int RunEeprom(CliContext& ctx, const CommandArgs& args)
{
    if (args.action == "write") return Write(ctx, args);
    if (args.action == "dump") return RunEepromDump(ctx, args);
    if (args.action == "restore") return RunEepromRestore(ctx, args);
    // Any other action, an empty one included, is a read.
    return Read(ctx, args);
}

} // namespace vorlo::cli
