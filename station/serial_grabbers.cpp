/*
 * Looks for running programs that are known to open serial adapters on their own and words a
 * warning about them. SerialPortGrabbers matches the process names under procRoot against
 * kGrabbers, and SerialGrabberWarning turns the resulting names into one line of advice. Both work
 * from the same constants, so the advice recognises the names that were found.
 */
#include "station/serial_grabbers.h"

#include "common/translate.h"
#include "common/udev_rule.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace vorlo::station {

namespace {

// Process names as the kernel keeps them (comm, at most 15 characters).
constexpr const char* kModemManager = "ModemManager";
constexpr const char* kBrltty = "brltty";
// The order here is the order of the result. A name longer than 15 characters would not match, as
// comm is cut off there; one added without its own branch in SerialGrabberWarning gets the general
// advice.
constexpr const char* kGrabbers[] = {kModemManager, kBrltty};

#ifndef _WIN32
bool IsProcessId(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}
#endif

} // namespace

std::vector<std::string> SerialPortGrabbers(const std::filesystem::path& procRoot)
{
#ifdef _WIN32
    (void)procRoot;
    return {};
#else
    // One flag per name, so several processes of one program give a single entry.
    std::vector<bool> running(std::size(kGrabbers), false);
    // With ec the iterator reports errors instead of throwing: a folder that cannot be opened
    // gives an empty result, and an error midway keeps what was found so far.
    std::error_code ec;
    // Processes come and go while the folder is read: an entry that is gone
    // or unreadable by the time it is looked at is skipped, not an error.
    for (std::filesystem::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsProcessId(it->path().filename().string())) continue;
        std::ifstream in(it->path() / "comm");
        std::string comm;
        if (!in || !std::getline(in, comm)) continue;
        for (size_t i = 0; i < std::size(kGrabbers); ++i)
            if (comm == kGrabbers[i]) running[i] = true;
    }
    std::vector<std::string> found;
    for (size_t i = 0; i < std::size(kGrabbers); ++i)
        if (running[i]) found.emplace_back(kGrabbers[i]);
    return found;
#endif
}

std::string SerialGrabberWarning(const std::vector<std::string>& grabbers)
{
    std::string line;
    for (const auto& name : grabbers) {
        std::string advice;
        if (name == kModemManager) {
            advice = Format(Tr("ModemManager läuft und öffnet jeden neuen seriellen Adapter zur Probe, auch die "
                               "der Station: die udev-Regel %s installieren, die ihn mit ID_MM_DEVICE_IGNORE "
                               "davon abhält, oder den Dienst anhalten und abschalten (sudo systemctl disable "
                               "--now ModemManager).").c_str(),
                            kUdevRuleFile);
        } else if (name == kBrltty) {
            advice = Tr("brltty läuft und belegt serielle USB-Adapter als Braillezeile: ohne Braillezeile den "
                        "Dienst anhalten und abschalten (sudo systemctl mask --now brltty-udev.service "
                        "brltty.service) oder das Paket brltty entfernen.");
        } else {
            advice = Format(Tr("%s läuft und kann die seriellen Adapter der Station belegen: den Dienst anhalten "
                               "und abschalten.").c_str(),
                            name.c_str());
        }
        // The blank goes only between two pieces of advice; an empty list gives an empty string.
        if (!line.empty()) line += ' ';
        line += advice;
    }
    return line;
}

} // namespace vorlo::station
