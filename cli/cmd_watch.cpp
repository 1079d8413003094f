#include "cli/cli_context.h"
#include "cli/terminal.h"
#include "cli/device_read.h"
#include "cli/interrupt.h"
#include "cli/poll_loop.h"
#include "cli/service_args.h"
#include "cli/settings_output.h"
#include "common/translate.h"

#include <cstdio>
#include <iostream>

namespace vorlo::cli {

namespace {

std::string BitsText(std::uint8_t bits)
{
    const auto b = [&](std::uint8_t mask) { return (bits & mask) != 0 ? '1' : '0'; };
    return Format("E1:%c E2:%c R:%c G:%c B:%c %s:%c %s:%c", b(status_bit::Input1), b(status_bit::Input2),
                  b(status_bit::LedRed), b(status_bit::LedGreen), b(status_bit::LedBlue), Tr("Taster").c_str(),
                  b(status_bit::Button), Tr("Ausgang").c_str(), b(status_bit::Output));
}

nlohmann::ordered_json TickJson(int tick, const StatusRecord& r)
{
    nlohmann::ordered_json j;
    j["tick"] = tick;
    j["T"] = r.t;
    j["TK"] = r.tk;
    j["Temp"] = r.temp;
    j["Tref"] = r.Tref();
    j["Ton"] = r.ton;
    j["Toff"] = r.toff;
    j["counter"] = r.counter;
    j["StatusBits"] = r.statusBits;
    j["input1"] = (r.statusBits & status_bit::Input1) != 0;
    j["input2"] = (r.statusBits & status_bit::Input2) != 0;
    j["red"] = (r.statusBits & status_bit::LedRed) != 0;
    j["green"] = (r.statusBits & status_bit::LedGreen) != 0;
    j["blue"] = (r.statusBits & status_bit::LedBlue) != 0;
    j["button"] = (r.statusBits & status_bit::Button) != 0;
    j["output"] = (r.statusBits & status_bit::Output) != 0;
    return j;
}

// The in-place line: the states first, then as many values as the
// terminal's width leaves room for (the last column stays free, or the
// terminal would wrap).
std::string InPlaceLine(const StatusRecord& r, int columns)
{
    const auto b = [&](std::uint8_t mask) { return (r.statusBits & mask) != 0 ? '1' : '0'; };
    const std::string states =
        Format("E1:%c E2:%c RGB:%c%c%c %s:%c %s:%c", b(status_bit::Input1), b(status_bit::Input2),
               b(status_bit::LedRed), b(status_bit::LedGreen), b(status_bit::LedBlue), Tr("Taster").c_str(),
               b(status_bit::Button), Tr("Ausgang").c_str(), b(status_bit::Output));
    const std::string values = Format("T:%d TK:%d Tref:%d Ton:%d Toff:%d Temp:%d", static_cast<int>(r.t),
                                      static_cast<int>(r.tk), static_cast<int>(r.Tref()), static_cast<int>(r.ton),
                                      static_cast<int>(r.toff), static_cast<int>(r.temp));
    return FitColumns(states + "  " + values, columns > 1 ? columns - 1 : 1);
}

} // namespace

int RunWatch(CliContext& ctx, const CommandArgs& args)
{
    const bool json = args.jsonStream;
    const int count = args.count; // 0: until Ctrl-C or a failed read
    if (json) ctx.LogToStderr();
    // One line updated in place only where a person watches a terminal.
    const bool inPlace = !json && IsTerminal(ctx.out());
    // Ctrl-C is how a watch is meant to end.
    ctx.InterruptEndsNormally();

    bool lineOpen = false;
    int ticks = 0;
    int failedReads = 0; // read-all attempts without a good record
    // The closing line: with JSON Lines on standard output it goes to standard error.
    const auto closing = [&] {
        (json ? ctx.err() : ctx.out())
            << Format(Tr("watch beendet: %d Auslesungen, %d fehlgeschlagene Leseversuche").c_str(), ticks, failedReads)
            << (Interrupted() ? " (" + std::string(InterruptSignalName()) + ")" : "") << "\n";
        ctx.SetResult({{"ticks", ticks}, {"failedReads", failedReads}});
    };
    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "watch")) {
        if (!Interrupted()) return kExitDeviceFailure;
        closing();
        return kExitOk;
    }
    const PollOutcome outcome = PollDevice(session, [&](int tick, const ReadAllResult& r) {
        ++ticks;
        failedReads += r.ok ? r.attempts - 1 : r.attempts;
        if (!r.ok) {
            if (lineOpen) ctx.out() << "\n";
            lineOpen = false;
            NoteReadAllFailure(ctx, r);
            return false;
        }
        const StatusRecord rec = DecodeStatusRecord(r.raw.data());
        if (json) {
            // One object per line, so a reader can take the stream line by line.
            nlohmann::ordered_json j;
            j["portId"] = session.portId();
            const nlohmann::ordered_json values = TickJson(tick, rec);
            for (const auto& [key, value] : values.items()) j[key] = value;
            ctx.out() << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n" << std::flush;
        } else if (inPlace) {
            ctx.out() << "\r" << InPlaceLine(rec, TerminalColumns()) << "\x1b[K" << std::flush;
            lineOpen = true;
        } else {
            ctx.out() << ValuesLine(rec) << "   " << BitsText(rec.statusBits) << "\n" << std::flush;
        }
        return count == 0 || tick < count;
    });
    if (lineOpen) ctx.out() << "\n";
    closing();
    return outcome.readFailed && !outcome.interrupted ? kExitDeviceFailure : kExitOk;
}

} // namespace vorlo::cli
