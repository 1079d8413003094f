#pragma once

#include <string_view>

namespace vorlo {

// The machine-readable reason a command failed, printed next to the
// translated message ("error": {"code": ..., "message": ...}) and recorded in
// the device history. The strings are part of the command's interface: scripts
// compare them, so a name never changes once released and is the same in
// every language.
enum class ErrorCode {
    NoAdapter,           // "no-adapter": the search found no usable adapter
    PortNotFound,        // "port-not-found": no listed adapter has the port ID asked for
    AdapterBusy,         // "adapter-busy": the adapter is held open by another program
    AccessDenied,        // "access-denied": no rights to open the adapter
    NotConnected,        // "not-connected": the link or the control lines failed
    NoAnswer,            // "no-answer": the device stayed silent
    WrongAnswer,         // "wrong-answer": the device answered something unexpected
    VerificationFailed,  // "verification-failed": a read-back differs from what was written
    BootloaderRefused,   // "bootloader-refused": the bootloader refused a block or did not start
    Interrupted,         // "interrupted": Ctrl-C or SIGTERM ended the command
    BadFile,             // "bad-file": a settings, HEX or dump file that cannot be used
    Usage,               // "usage": the command line itself is wrong
    IncompatibleDevice,  // "incompatible-device": the device needs another manager version
    Differences,         // "differences": diff found fields that a send would change
    IoError,             // "io-error": a file could not be opened, read or written
    HistoryLost,         // "history-lost": --history-required, and the record was neither stored nor kept
    IncompleteBackup,    // "incomplete-backup": an EEPROM backup with cells that hold no value
    NoUnit,              // "no-unit": a station ended without testing a unit
    Failed,              // "failed": any other failure
};

// The stable name of a code, e.g. "no-adapter".
std::string_view ErrorCodeName(ErrorCode code);

// The code with that name; false when there is none.
bool ErrorCodeFromName(std::string_view name, ErrorCode& code);

} // namespace vorlo
