#include "cli/eeprom_backup.h"

#include "cli/device_read.h"
#include "cli/eeprom_dump_file.h"
#include "common/file_path.h"
#include "common/output_file.h"
#include "common/translate.h"
#include "service/calendar.h"
#include "service/eeprom_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>

namespace vorlo::cli {

namespace {

// The file name as the command to type takes it: bare when the shell leaves
// it alone, else quoted the way the shell of this system reads quotes.
std::string ShellWord(const std::string& text)
{
#ifdef _WIN32
    const char* plainChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-/:\\+,=@";
#else
    const char* plainChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-/:+,=@";
#endif
    if (!text.empty() && text.find_first_not_of(plainChars) == std::string::npos) return text;
#ifdef _WIN32
    return "\"" + text + "\"";
#else
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

std::string Today()
{
    // Zero-padded, so month 3 is written as 03 and the text has a fixed width for years of four
    // digits.
    const CalendarDate d = LocalDate();
    return Format("%04d-%02d-%02d", d.year, d.month, d.day);
}

// All 256 cells without a listing line each: they belong in a file, not on the screen.
std::vector<EepromCell> ReadAllCellsQuietly(DeviceSession& session, int last)
{
    // This environment shares driver, clock and trace with the session and replaces only the log.
    // The log is declared first so that it outlives the environment using it.
    NullLog quiet;
    LinkEnv env{session.env().driver, session.env().clock, quiet, session.env().trace, {}};
    return ReadEepromRange(env, session.handle(), 0, last);
}

} // namespace

int RunEepromDump(CliContext& ctx, const CommandArgs& args)
{
    const std::filesystem::path path = PathFromUtf8(args.file);

    DeviceSession session(ctx);
    const auto state = ConnectAndRead(session, "eeprom");
    if (!state) return kExitDeviceFailure;
    const auto cells = ReadAllCellsQuietly(session, 255);

    EepromDump dump;
    dump.date = Today();
    dump.portId = session.portId();
    dump.hardwareId = state->identity.hardwareId;
    for (const auto& c : cells) dump.cells[static_cast<std::size_t>(c.address)] = c.value;
    // Written beside the target and renamed, so a failed write leaves no half file.
    std::string error;
    if (!WriteWholeFile(PathToUtf8(path), FormatEepromDump(dump), error))
        return ctx.Fail(ErrorCode::IoError, Format(Tr("kann \"%s\" nicht schreiben: %s").c_str(),
                                                   PathToUtf8(path).c_str(), error.c_str()));
    ctx.out() << Format(Tr("256 EEPROM-Zellen des Geräts (Hardware-ID %u, Port-ID %lu) in \"%s\" gesichert; "
                           "zurückschreiben mit: vorlo eeprom restore %s").c_str(),
                        static_cast<unsigned>(dump.hardwareId), static_cast<unsigned long>(dump.portId),
                        PathToUtf8(path).c_str(), ShellWord(PathToUtf8(path)).c_str())
              << "\n";
    const std::string unreadable = UnreadableRanges(cells);
    if (unreadable.empty()) return kExitOk;
    return ctx.Fail(ErrorCode::NoAnswer,
                    Format(Tr("ohne gültige Antwort (in der Datei mit ?? vermerkt): Adresse %s").c_str(), unreadable.c_str()));
}

namespace {

// false with the reason and its code: io-error when the file cannot be
// opened or read, bad-file when it is far too large for a dump.
bool ReadWholeFile(const std::string& utf8Path, std::string& text, std::string& error, ErrorCode& code)
{
    // With an error_code, status does not throw. If it fails or finds nothing, the code goes on to
    // open the file, and that attempt supplies the reason.
    std::error_code ec;
    const std::filesystem::path path = PathFromUtf8(utf8Path);
    code = ErrorCode::IoError;
    const auto st = std::filesystem::status(path, ec);
    // Directories and pipes are turned away before opening: opening a directory can succeed on
    // some systems and fail only on reading, and opening a pipe can block.
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
        error = Format(Tr("%s ist keine Datei.").c_str(), ("\"" + utf8Path + "\"").c_str());
        return false;
    }
    std::FILE* f = OpenFile(path, "rb");
    if (f == nullptr) {
        error = Format(Tr("kann \"%s\" nicht lesen: %s").c_str(), utf8Path.c_str(), std::strerror(errno));
        return false;
    }
    // A dump is about 5 KiB; anything far larger is some other file.
    constexpr std::size_t kLimit = 64 * 1024;
    char buffer[4096];
    // Reading goes on while the text is at most 65536 bytes, so it can end up to 4096 bytes above
    // the limit. That excess is what tells a file that is too large from one of exactly 64 KiB,
    // which still passes. The text is appended to, so the caller must pass it in empty.
    for (std::size_t n; text.size() <= kLimit && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno; EIO stands in when the failed read left no
    // reason.
    const int readError = errno;
    std::fclose(f);
    if (failed) {
        error = Format(Tr("kann \"%s\" nicht lesen: %s").c_str(), utf8Path.c_str(),
                       std::strerror(readError != 0 ? readError : EIO));
        return false;
    }
    if (text.size() > kLimit) {
        // The file was readable but cannot be a dump, so the code changes from the I/O error set
        // at the start.
        code = ErrorCode::BadFile;
        error = Format(Tr("\"%s\": größer als eine EEPROM-Sicherung").c_str(), utf8Path.c_str());
        return false;
    }
    return true;
}

} // namespace

int RunEepromRestore(CliContext& ctx, const CommandArgs& args)
{
    std::string text, error;
    EepromDump dump;
    ErrorCode code = ErrorCode::IoError;
    // File problems are settled before the question is asked, so nobody confirms a restore that
    // cannot begin.
    if (!ReadWholeFile(args.file, text, error, code)) return ctx.Fail(code, error);
    if (!ParseEepromDump(text, dump, error))
        return ctx.Fail(ErrorCode::BadFile,
                        Format(Tr("\"%s\" ist keine EEPROM-Sicherung von vorlo eeprom dump: %s").c_str(),
                               args.file.c_str(), error.c_str()));
    if (!args.yes &&
        !ctx.Confirm(Tr("ACHTUNG:\nSollen die EEPROM-Zellen aus der Sicherung in das Gerät zurückgeschrieben werden?\n")))
        return ctx.Fail(ErrorCode::Failed, Tr("abgebrochen, nichts geschrieben"));

    DeviceSession session(ctx);
    const auto state = ConnectAndRead(session, "eeprom");
    if (!state) return kExitDeviceFailure;
    // Another kind of device lays its EEPROM out differently.
    if (state->identity.hardwareId != dump.hardwareId)
        return ctx.Fail(ErrorCode::BadFile,
                        Format(Tr("die Sicherung stammt von einem Gerät mit Hardware-ID %u, dieses hat %u; "
                                  "nichts geschrieben").c_str(),
                               static_cast<unsigned>(dump.hardwareId),
                               static_cast<unsigned>(state->identity.hardwareId)));

    // The present values decide which cells need a write; equal ones are skipped, which spares the
    // EEPROM needless writes.
    const auto now = ReadAllCellsQuietly(session, 255);
    std::vector<int> failed;
    std::vector<int> blank;    // no value in the dump: nothing to write back
    std::vector<int> counters; // the device's own counters differ from the dump's
    int written = 0;
    for (const auto& cell : now) {
        const auto& wanted = dump.cells[static_cast<std::size_t>(cell.address)];
        // Tested before the check for blanks, so a counter without a value in the dump is not
        // reported as a hole. A counter that did not answer compares as different from a wanted
        // value and is listed.
        if (cell.address > kLastWritableAddress) {
            // Calibration and update counts belong to the device's history, not to its settings.
            if (wanted && cell.value != wanted) counters.push_back(cell.address);
            continue;
        }
        if (!wanted) {
            blank.push_back(cell.address);
            continue;
        }
        // A cell that did not answer may differ; writing it costs nothing.
        if (cell.value && *cell.value == *wanted) continue;
        const auto a = static_cast<std::uint8_t>(cell.address);
        // Writing and reading back go cell by cell, and a failure does not stop the loop: the
        // remaining cells still get their chance.
        WriteEepromByte(session.env(), session.handle(), a, *wanted);
        // The device never confirms a write; reading it back is the only proof.
        const auto back = ReadEepromByte(session.env(), session.handle(), a, kEditorReadPauseMs);
        if (back && *back == *wanted) {
            session.env().log.Line(cell.value ? Format("Adr:%d: 0x%02X -> 0x%02X", cell.address, *cell.value, *wanted)
                                              : Format("Adr:%d: ?? -> 0x%02X", cell.address, *wanted));
            // Counts confirmed writes only; the unconfirmed ones are in the failed list, so
            // together they give the number of attempts.
            ++written;
        } else {
            failed.push_back(cell.address);
        }
    }
    // Set before any of the returns below, so the JSON result holds all four outcomes whichever
    // message ends the command.
    ctx.SetResult({{"restored", written}, {"unconfirmed", failed}, {"blank", blank}, {"countersSkipped", counters}});
    if (!counters.empty())
        ctx.err() << "vorlo eeprom restore: "
                  << Format(Tr("Adresse %s nicht zurückgeschrieben: die Zähler des Geräts (Kalibrierungen, Updates) "
                               "werden nie überschrieben, auch wenn die Sicherung andere Werte hat").c_str(),
                            AddressRanges(counters).c_str())
                  << "\n";
    // This comes before the test for blanks: if both occur, the exit reports the unconfirmed
    // cells, and the blanks appear only in the result. With 3 cells confirmed and 2 not, the
    // message says 2 of 5.
    if (!failed.empty())
        return ctx.Fail(ErrorCode::VerificationFailed,
                        Format(Tr("%d von %d Zellen nicht bestätigt (Rücklesen anders oder ohne Antwort): "
                                  "Adresse %s").c_str(),
                               static_cast<int>(failed.size()), written + static_cast<int>(failed.size()),
                               AddressRanges(failed).c_str()));
    if (written == 0) ctx.out() << Tr("Jede beschreibbare Zelle gleicht schon der Sicherung; nichts geschrieben") << "\n";
    else
        ctx.out() << Format(Tr("%d Zellen zurückgeschrieben und bestätigt, die übrigen waren schon gleich").c_str(),
                            written)
                  << "\n";
    // A backup with holes restores only part of the device.
    if (!blank.empty())
        return ctx.Fail(ErrorCode::IncompleteBackup,
                        Format(Tr("Sicherung unvollständig: Adresse %s ist dort ohne Wert (?\?) und wurde nicht "
                                  "zurückgeschrieben").c_str(),
                               AddressRanges(blank).c_str()));
    // Reached only when every write was confirmed and the dump had a value for each writable cell;
    // skipped counters alone do not make the restore fail.
    return kExitOk;
}

} // namespace vorlo::cli
