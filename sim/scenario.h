#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a scenario file describes, as plain values. The loader fills these;
// the simulated adapters and devices are built from them and never look at
// JSON themselves.
namespace vorlo::sim {

// A stretch of time on the scenario clock: a button press, an active input.
struct Interval {
    double atMs = 0.0;
    double durationMs = 0.0;
};

// The requests a fault rule can pick. Any matches every well-formed frame.
enum class RequestKind {
    Identify,
    ReadVersion,
    ReadAll,
    TeachReference,
    EnterUpdate,
    UnknownCommand,
    ReadByte,
    WriteByte,
    Any,
};

enum class FaultKind {
    NoEcho,          // the frame is not sent back
    NoReply,         // echo only
    ShortReply,      // only the first `length` reply bytes
    WrongSum,        // the last reply byte is one too high
    DifferentCopies, // the two copies of a read byte differ
    Garbage,         // extra bytes on the line
    Garbled,         // the reply replaced by random bytes of the same length
    LateReply,       // the reply comes delayMs after the echo
    IgnoreWrite,     // an EEPROM write is echoed but not stored
    Stall,           // the reply stops after afterByte bytes for delayMs, then goes on
};

enum class GarbagePosition { BeforeEcho, AfterEcho, AfterReply };

struct FaultRule {
    FaultKind kind = FaultKind::NoReply;
    RequestKind on = RequestKind::Any;
    std::vector<int> nth;                // 1-based among the frames on/address select; empty = all
    std::optional<std::uint8_t> address; // read/write frames only: this EEPROM address only
    std::optional<int> length;           // ShortReply
    std::vector<std::uint8_t> bytes;     // Garbage: these bytes ...
    int count = 0;                       // ... or this many random ones
    GarbagePosition position = GarbagePosition::AfterReply;
    double delayMs = 0.0;                // LateReply, Stall
    int afterByte = 1;                   // Stall: reply bytes sent before the gap
};

// Scripted answers for one block index: the k-th attempt at that block gets
// answers[k]; attempts beyond the list are answered by the block's sum.
struct BlockAnswerRule {
    std::uint32_t block = 0;
    std::vector<std::uint8_t> answers;
};

// What a healthy bootloader answers to the connect frame.
inline constexpr std::array<std::uint8_t, 2> kBootloaderConnectAnswer{0xB3, 0xC4};

struct BootloaderSetup {
    // (Built from the array rather than a brace list: GCC 12 warns, wrongly,
    // of an uninitialised brace list once this is inlined.)
    std::vector<std::uint8_t> connectAnswer{kBootloaderConnectAnswer.begin(), kBootloaderConnectAnswer.end()};
    std::vector<BlockAnswerRule> blockAnswers;
    double programmingDelayMs = 0.0;
    // false: blocks are answered without their echo.
    bool echoBlocks = true;
    // From the first attempt at this block index on, nothing comes back at all.
    std::optional<std::uint32_t> silentFromBlock;
};

struct LiveSetup {
    // Untouched sensor level for reaction speed 0, 1, 2.
    std::array<std::uint16_t, 3> levels{15000, 15200, 15400};
    std::uint16_t temperature = 15000;
    int noise = 6;                  // +/- digits on every measurement
    double pressDepthPercent = 96.0; // TK while pressed, in % of the untouched level
    std::uint32_t seed = 1;
};

struct DeviceSetup {
    std::uint8_t firmwareVersion = 53;
    // What the firmware reports once a complete transfer has replaced it;
    // unset: the transferred image is the same version.
    std::optional<std::uint8_t> firmwareVersionAfterFlash;
    std::uint16_t hardwareId = 5001;
    std::uint8_t requiredManagerVersion = 53;
    std::array<std::uint8_t, 256> eeprom = ErasedEeprom();
    // Flash contents carried over from an earlier run; empty: erased.
    std::vector<std::uint8_t> flash;
    std::uint32_t counter = 0;
    LiveSetup live;
    std::vector<Interval> presses;
    std::vector<Interval> input1;
    std::vector<Interval> input2;
    std::vector<FaultRule> faults;
    BootloaderSetup bootloader;
    // A transfer was cut after its first block: the firmware is broken, so
    // the bootloader starts at every power-up, whatever the mode line says,
    // until a transfer reaches its end frame. Carried in the state file.
    bool flashIncomplete = false;

    static std::array<std::uint8_t, 256> ErasedEeprom()
    {
        std::array<std::uint8_t, 256> e{};
        e.fill(0xFF);
        return e;
    }
};

struct ShortWrite {
    int call = 1;          // 1-based Write call on this adapter
    std::uint32_t accepted = 0;
};

// A driver write that fails: the call returns IO_ERROR after taking
// `accepted` bytes (none by default) onto the line.
struct WriteError {
    int call = 1; // 1-based Write call on this adapter
    std::uint32_t accepted = 0;
};

// Bytes that turn up in the receive queue by themselves (noise while the
// device switches, a late answer of an earlier user of the port).
struct StrayBytes {
    double atMs = 0.0;
    std::vector<std::uint8_t> bytes;
};

enum class LineErrorKind { Break, Framing, Parity, Overrun };

// A byte that reaches the adapter damaged: by its 1-based number among the
// bytes the adapter receives over the run, or the bootloader's answer to the
// first attempt at a block. A break arrives as 0x00.
struct LineError {
    LineErrorKind kind = LineErrorKind::Break;
    std::optional<std::uint32_t> byte;
    std::optional<std::uint32_t> block;
};

// A unit a worker puts into the adapter's fixture and later takes out again
// (never, without removeAtMs). Each is a device of its own.
struct UnitSetup {
    double insertAtMs = 0.0;
    std::optional<double> removeAtMs;
    DeviceSetup device;
};

struct AdapterSetup {
    std::uint32_t chipType = 5;
    std::map<std::uint32_t, std::uint16_t> eepromWords; // unset words read 0xFFFF
    bool heldOpenElsewhere = false;
    // The user may not open the device node (no udev rule, not in plugdev).
    bool noAccessRights = false;
    std::optional<double> plugAtMs; // plugged in only then; absent before
    std::optional<double> unplugAtMs;
    std::optional<double> replugAtMs; // plugged back in; later than unplugAtMs
    bool bitModeFails = false;
    // What the driver says about a failed bit-mode call, as libftdi1 would;
    // empty: status numbers only, as the vendor driver.
    std::string driverErrorText;
    bool eepromReadFails = false;
    std::vector<ShortWrite> shortWrites;
    std::vector<WriteError> writeErrors;
    std::vector<StrayBytes> strayBytes;
    std::vector<LineError> lineErrors;
    // From this time on the chip answers no bulk IN request: nothing it
    // receives reaches the host any more.
    std::optional<double> inStopsAtMs;
    bool txNeverDrains = false; // written bytes stay in the transmit queue
    // Levels of CBUS0..3 before the tool first touches them: by default the
    // device is powered and does its switching job.
    std::uint8_t cbusLevels = 0x04;
    // With units: what sits in the fixture outside every unit's time.
    std::optional<DeviceSetup> device;
    std::vector<UnitSetup> units; // in time order, none overlapping
};

// The user at the keyboard: Ctrl-C (SIGINT), a SIGTERM, a hang-up (SIGHUP,
// a dropped ssh session) or a closed pipe (SIGPIPE) reaches the process
// once the scenario clock has passed atMs, raised by the first write or read
// on an adapter from then on (once per driver).
struct InterruptSetup {
    double atMs = 0.0;
    int signal = 2; // the POSIX number: 2 SIGINT, 15 SIGTERM, 1 SIGHUP, 13 SIGPIPE
};

struct Scenario {
    std::string description;
    std::vector<AdapterSetup> adapters;
    std::optional<InterruptSetup> interrupt;
};

} // namespace vorlo::sim
