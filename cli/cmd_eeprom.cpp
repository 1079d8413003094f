#include "cli/cli_context.h"
#include "common/file_path.h"
#include "cli/device_read.h"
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

int Usage(CliContext& ctx, const std::string& message)
{
    ctx.err() << "vorlo eeprom: " << message << "\n"
              << Tr("Aufruf:") << " vorlo eeprom read VON [BIS] | eeprom write ADR WERT [--yes] | eeprom dump DATEI\n";
    return kExitUsage;
}

std::string UnreadableList(const std::vector<EepromCell>& cells)
{
    std::string list;
    for (const auto& c : cells) {
        if (c.value) continue;
        if (!list.empty()) list += ", ";
        list += std::to_string(c.address);
    }
    return list;
}

int Read(CliContext& ctx, const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2) return Usage(ctx, Tr("eeprom read braucht VON und optional BIS"));
    const auto from = ParseNumberInRange(args[0], 0, 255);
    if (!from) return Usage(ctx, RangeError(Tr("Startadresse").c_str(), 0, 255, args[0]));
    int to = *from;
    if (args.size() == 2) {
        const auto t = ParseNumberInRange(args[1], 0, 255);
        if (!t) return Usage(ctx, RangeError(Tr("Endadresse").c_str(), 0, 255, args[1]));
        to = *t;
    }
    if (*from > to)
        return Usage(ctx, Format(Tr("Startadresse %d liegt über der Endadresse %d").c_str(), *from, to));

    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "eeprom")) return kExitDeviceFailure;
    const auto cells = ReadEepromRange(session.env(), session.handle(), *from, to);
    const std::string unreadable = UnreadableList(cells);
    if (unreadable.empty()) return kExitOk;
    ctx.err() << "vorlo eeprom read: " << Format(Tr("ohne gültige Antwort: Adresse %s").c_str(), unreadable.c_str())
              << "\n";
    return kExitDeviceFailure;
}

int Write(CliContext& ctx, const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    bool yes = false;
    for (const auto& a : args) {
        if (a == "--yes" || a == "-y") yes = true;
        else if (!a.empty() && a[0] == '-' && !(a.size() > 1 && std::isdigit(static_cast<unsigned char>(a[1]))))
            return Usage(ctx, Format(Tr("unerwartetes Argument \"%s\"").c_str(), a.c_str()));
        else positional.push_back(a);
    }
    if (positional.size() != 2) return Usage(ctx, Tr("eeprom write braucht ADR und WERT"));
    const auto address = ParseNumberInRange(positional[0], 0, kLastWritableAddress);
    if (!address) return Usage(ctx, RangeError(Tr("Adresse").c_str(), 0, kLastWritableAddress, positional[0]));
    const auto value = ParseNumberInRange(positional[1], 0, 255);
    if (!value) return Usage(ctx, RangeError(Tr("Wert").c_str(), 0, 255, positional[1]));
    if (!yes &&
        !ctx.Confirm(Tr("ACHTUNG:\nSoll das EEprom an der angegebenen Adresse überschrieben werden?\n"))) {
        ctx.err() << "vorlo eeprom write: " << Tr("abgebrochen, nichts geschrieben") << "\n";
        return kExitDeviceFailure;
    }

    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "eeprom")) return kExitDeviceFailure;
    const auto a = static_cast<std::uint8_t>(*address);
    WriteEepromByte(session.env(), session.handle(), a, static_cast<std::uint8_t>(*value));
    // The device never confirms a write; reading it back is the only proof.
    const auto back = ReadEepromByte(session.env(), session.handle(), a, kEditorReadPauseMs);
    if (back && *back == *value) {
        session.env().log.Line(EepromListingLine(a, *back));
        return kExitOk;
    }
    if (back)
        ctx.err() << "vorlo eeprom write: "
                  << Format(Tr("Adresse %d: geschrieben %d, gelesen %d").c_str(), *address, *value, *back) << "\n";
    else
        ctx.err() << "vorlo eeprom write: "
                  << Format(Tr("Adresse %d: geschrieben %d, Rücklesen ohne gültige Antwort").c_str(), *address, *value)
                  << "\n";
    return kExitDeviceFailure;
}

std::string Today()
{
    const CalendarDate d = LocalDate();
    return Format("%04d-%02d-%02d", d.year, d.month, d.day);
}

int Dump(CliContext& ctx, const std::vector<std::string>& args)
{
    if (args.size() != 1 || args[0].empty()) return Usage(ctx, Tr("eeprom dump braucht eine DATEI"));
    const std::filesystem::path path = PathFromUtf8(args[0]);

    DeviceSession session(ctx);
    const auto state = ConnectAndRead(session, "eeprom");
    if (!state) return kExitDeviceFailure;
    // The listing belongs in the file, not on the screen.
    NullLog quiet;
    LinkEnv env{session.env().driver, session.env().clock, quiet, session.env().trace, {}};
    const auto cells = ReadEepromRange(env, session.handle(), 0, 255);

    std::ostringstream text;
    text << "# Vorlo EEPROM " << Today() << "  PortId " << session.portId() << "  HardwareId "
         << state->identity.hardwareId << "\n";
    for (const auto& c : cells) {
        if (c.value) text << EepromListingLine(c.address, *c.value) << "\n";
        else text << Format("Adr:%d -> ?? ", c.address) << Tr("(keine gültige Antwort)") << "\n";
    }
    // Written beside the target and renamed, so a failed write leaves no half file.
    std::string error;
    if (!WriteFileAtomically(PathToUtf8(path), text.str(), error)) {
        ctx.err() << "vorlo eeprom dump: "
                  << Format(Tr("kann \"%s\" nicht schreiben: %s").c_str(), PathToUtf8(path).c_str(), error.c_str())
                  << "\n";
        return kExitDeviceFailure;
    }
    const std::string unreadable = UnreadableList(cells);
    if (unreadable.empty()) return kExitOk;
    ctx.err() << "vorlo eeprom dump: " << Format(Tr("ohne gültige Antwort: Adresse %s").c_str(), unreadable.c_str())
              << "\n";
    return kExitDeviceFailure;
}

} // namespace

int RunEeprom(CliContext& ctx, const std::vector<std::string>& args)
{
    if (args.empty()) return Usage(ctx, Tr("Unterbefehl fehlt"));
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "read") return Read(ctx, rest);
    if (args[0] == "write") return Write(ctx, rest);
    if (args[0] == "dump") return Dump(ctx, rest);
    return Usage(ctx, Format(Tr("unbekannter Unterbefehl \"%s\"").c_str(), args[0].c_str()));
}

} // namespace vorlo::cli
