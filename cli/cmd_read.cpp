/*
 * Reads the device once and presents its settings and current status, either as one JSON document
 * or as readable text. Both forms are built from the single DeviceState returned by
 * ConnectAndRead, so settings and measured values belong together and the device is not asked
 * again for the output.
 */
#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "cli/settings_output.h"
#include "common/translate.h"
#include "settings/settings_text.h"

#include <ostream>

namespace vorlo::cli {

namespace {

// Passes the values on as they are in the record. StatusBits stays one raw number here, whereas
// PrintStatus splits it into named inputs, outputs and LEDs.
nlohmann::ordered_json StatusJson(const DeviceState& s)
{
    const StatusRecord& r = s.record;
    nlohmann::ordered_json j;
    j["T"] = r.t;
    j["TK"] = r.tk;
    j["Temp"] = r.temp;
    j["Ton"] = r.ton;
    j["Toff"] = r.toff;
    j["Tref"] = r.Tref();
    j["references"] = {r.references[0], r.references[1], r.references[2]};
    j["counter"] = r.counter;
    j["StatusBits"] = r.statusBits;
    j["FirmwareVersion"] = r.firmwareVersion;
    j["HardwareId"] = r.hardwareId;
    j["RequiredManagerVersion"] = r.requiredManagerVersion;
    return j;
}

std::string OnOff(bool on) { return on ? Tr("Ein") : Tr("Aus"); }

void PrintStatus(std::ostream& out, const StatusRecord& r)
{
    out << Tr("Version") << ": " << VersionText(r.firmwareVersion) << "   ID:" << r.hardwareId << "   "
        << Tr("Benötigte Version des Setup Managers") << ": " << RequiredVersionText(r.requiredManagerVersion)
        << "\n"
        << ValuesLine(r) << "\n"
        << Tr("Referenzen") << ": " << r.references[0] << " / " << r.references[1] << " / " << r.references[2]
        << "\n"
        << Tr("Zähler") << ": " << r.counter << "\n";
    // Tests one mask against the status byte. The comparison with zero matters because the masked
    // value is the bit's weight, not 1: a mask of 4 on a byte of 6 gives 4, which counts as on.
    const auto bit = [&](std::uint8_t b) { return (r.statusBits & b) != 0; };
    out << Tr("Eingang#1") << ": " << OnOff(bit(status_bit::Input1)) << "   " << Tr("Eingang#2") << ": "
        << OnOff(bit(status_bit::Input2)) << "   " << Tr("Taster") << ": " << OnOff(bit(status_bit::Button))
        << "   " << Tr("Ausgang") << ": " << OnOff(bit(status_bit::Output)) << "\n"
        << "LED R/G/B: " << OnOff(bit(status_bit::LedRed)) << " / " << OnOff(bit(status_bit::LedGreen)) << " / "
        << OnOff(bit(status_bit::LedBlue)) << "\n";
}

} // namespace

int RunRead(CliContext& ctx, const CommandArgs&)
{
    DeviceSession session(ctx);
    const auto state = ConnectAndRead(session, "read");
    if (!state) return kExitDeviceFailure;
    // Only the settings block is filled from the device; the second member stays empty.
    const SettingsFileContent content{state->record.settings, {}};
    // JSON output returns here, so the log lines below, including the calibration notice, appear
    // in text mode only. The firmware and ID values are still in the status object.
    if (ctx.Json()) {
        nlohmann::ordered_json j;
        j["settings"] = SettingsJson(content);
        j["status"] = StatusJson(*state);
        ctx.SetResult(std::move(j));
        return kExitOk;
    }
    ctx.log().Line(Tr("Gerät wurde ausgelesen!"));
    // A device that needs calibration is a notice, not a failure: the exit code stays kExitOk.
    if (state->record.NeedsCalibration()) ctx.log().Line(Tr("Gerät muss kalibriert werden !!!"));
    ctx.out() << "Bytes: " << SettingsBytesText(content.block) << "\n";
    // The description uses the decimal separator of the user's locale, so this text can differ
    // between machines for the same bytes; the Bytes line above shows the block itself.
    for (const auto& line : SettingsDescriptionLines(DescribeSettings(content.block, LocaleDecimalSeparator())))
        ctx.out() << line << "\n";
    PrintStatus(ctx.out(), state->record);
    return kExitOk;
}

} // namespace vorlo::cli
