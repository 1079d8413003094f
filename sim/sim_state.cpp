#include "sim/sim_state.h"

#include "common/file_path.h"
#include "common/output_file.h"
#include "common/translate.h"

#include "link/adapters.h"
#include "sim/bootloader.h"
#include "sim/sim_driver.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace vorlo::sim {

namespace {
using Json = nlohmann::json;
constexpr const char* kFormat = "vorlo-sim-state";
// 1,048,576 bytes, checked before the file is read into memory.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// Takes the PortId from two EEPROM words of the adapter's setup. A word the scenario leaves out
// counts as 0xFFFF, as erased EEPROM reads. Loading and saving both go through here, so an entry
// is found again under the same number.
std::uint32_t PortIdOf(const AdapterSetup& a)
{
    auto word = [&](std::uint32_t w) {
        const auto it = a.eepromWords.find(w);
        return it == a.eepromWords.end() ? std::uint16_t{0xFFFF} : it->second;
    };
    return PortIdFromWords(word(kPortIdWordHigh), word(kPortIdWordLow));
}

// Puts the high nibble first, so 0xA5 becomes "a5"; FromHex relies on that order.
std::string Hex(const std::uint8_t* data, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 0x0F];
    }
    return s;
}

// Exactly n bytes as 2n hex digits, else false.
bool FromHex(const Json& v, std::size_t n, std::vector<std::uint8_t>& out)
{
    if (!v.is_string()) return false;
    const auto& s = v.get_ref<const std::string&>();
    if (s.size() != n * 2) return false;
    out.assign(n, 0);
    // Each digit shifts the byte's earlier one up: for "a5", out[0] goes from 0x00 to 0x0A and
    // then to 0xA5.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return false;
        out[i / 2] = static_cast<std::uint8_t>(out[i / 2] << 4 | d);
    }
    return true;
}

// The adapter threads of one run load and save the same file. On Windows a
// reader that opens it while another thread swaps in the new copy fails (or
// makes the swap fail), so loading and saving take turns.
std::mutex& StateFileLock()
{
    static std::mutex lock;
    return lock;
}

std::string Invalid(const std::string& path, const std::string& what)
{
    return Format(Tr("%s: keine Zustandsdatei des Simulators: %s").c_str(), path.c_str(), what.c_str());
}
} // namespace

std::string ApplySimState(const std::string& path, Scenario& scenario, bool& existed)
{
    std::lock_guard guard(StateFileLock());
    std::error_code ec;
    existed = std::filesystem::exists(PathFromUtf8(path), ec);
    if (!existed) return {};
    if (!std::filesystem::is_regular_file(PathFromUtf8(path), ec)) return Invalid(path, Tr("keine gewöhnliche Datei"));
    if (std::filesystem::file_size(PathFromUtf8(path), ec) > kMaxFileBytes) return Invalid(path, Tr("größer als 1 MiB"));
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) return Format(Tr("%s: Zustandsdatei des Simulators nicht lesbar").c_str(), path.c_str());
    std::ostringstream text;
    text << in.rdbuf();

    const Json doc = Json::parse(text.str(), nullptr, false);
    if (doc.is_discarded()) return Invalid(path, Tr("kein gültiges JSON"));
    const bool formatOk = doc.is_object() && doc.contains("format") && doc["format"].is_string() &&
                          doc["format"].get_ref<const std::string&>() == kFormat;
    if (!formatOk)
        return Invalid(path, Format(Tr("\"format\" muss \"%s\" sein").c_str(), kFormat));
    if (!doc.contains("devices") || !doc["devices"].is_array())
        return Invalid(path, Tr("\"devices\" muss eine Liste sein"));

    std::set<std::size_t> used;
    for (const auto& d : doc["devices"]) {
        if (!d.is_object() || !d.contains("portId") || !d["portId"].is_number_unsigned())
            return Invalid(path, Tr("jedes Gerät braucht eine \"portId\""));
        std::vector<std::uint8_t> eeprom, flash;
        if (!d.contains("eeprom") || !FromHex(d["eeprom"], 256, eeprom))
            return Invalid(path, Tr("\"eeprom\" muss 256 Bytes als 512 Hex-Ziffern enthalten"));
        if (!d.contains("flash") || !FromHex(d["flash"], kFlashSize, flash))
            return Invalid(path, Format(Tr("\"flash\" muss %d Bytes als Hex-Ziffern enthalten").c_str(),
                                            static_cast<int>(kFlashSize)));
        // Files written before the flashed version was kept have no such key.
        std::optional<std::uint8_t> firmware;
        if (d.contains("firmwareVersion")) {
            if (!d["firmwareVersion"].is_number_unsigned() || d["firmwareVersion"].get<std::uint64_t>() > 0xFF)
                return Invalid(path, Tr("\"firmwareVersion\" muss eine Zahl von 0 bis 255 sein"));
            firmware = static_cast<std::uint8_t>(d["firmwareVersion"].get<std::uint64_t>());
        }
        // Files written before an interrupted transfer was kept have no such key.
        bool flashIncomplete = false;
        if (d.contains("flashIncomplete")) {
            if (!d["flashIncomplete"].is_boolean())
                return Invalid(path, Tr("\"flashIncomplete\" muss true oder false sein"));
            flashIncomplete = d["flashIncomplete"].get<bool>();
        }
        const auto portId = d["portId"].get<std::uint64_t>();
        // Each saved device goes to the first adapter with its PortId that has
        // not taken one yet; devices of adapters no longer in the scenario wait.
        for (std::size_t i = 0; i < scenario.adapters.size(); ++i) {
            auto& a = scenario.adapters[i];
            if (!a.device || used.count(i) || PortIdOf(a) != portId) continue;
            std::copy(eeprom.begin(), eeprom.end(), a.device->eeprom.begin());
            a.device->flash = flash;
            if (firmware) a.device->firmwareVersion = *firmware;
            a.device->flashIncomplete = flashIncomplete;
            used.insert(i);
            break;
        }
    }
    return {};
}

std::string SaveSimState(const std::string& path, SimDriver& driver, bool everyDevice)
{
    // Several drivers of one run (one per adapter thread) share the file:
    // each writes only the devices it opened, into what the file holds.
    std::lock_guard guard(StateFileLock());

    Json devices = Json::array();
    std::error_code ec;
    const bool exists = std::filesystem::exists(PathFromUtf8(path), ec);
    // Making the file from the scenario: only once, never over what another
    // driver of this run has written meanwhile.
    if (everyDevice && exists) return {};
    if (exists) {
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const Json old = Json::parse(text.str(), nullptr, false);
        if (old.is_discarded() || !old.is_object() || !old.contains("devices") || !old["devices"].is_array())
            return Invalid(path, Tr("während des Laufs verändert; sie bleibt, wie sie ist"));
        devices = old["devices"];
    }
    std::map<std::uint32_t, int> seen; // the k-th adapter of a PortId owns its k-th entry
    for (std::size_t i = 0; i < driver.AdapterCount(); ++i) {
        if (!driver.Adapter(i).Setup().device) continue;
        const std::uint32_t portId = PortIdOf(driver.Adapter(i).Setup());
        const int occurrence = seen[portId]++;
        if (!everyDevice && !driver.Written(i)) continue;
        // Units that come and go are fresh devices in every run; only the
        // adapter's own device is carried over.
        SimDevice* dev = driver.Adapter(i).OwnDevice();
        if (dev == nullptr) continue;
        const Json entry = {{"portId", portId},
                            {"eeprom", Hex(dev->Memory().data(), dev->Memory().size())},
                            {"flash", Hex(dev->Flash().data(), dev->Flash().size())},
                            {"firmwareVersion", dev->FirmwareVersionAtNextStart()},
                            {"flashIncomplete", dev->FlashIncomplete()}};
        int k = 0;
        bool placed = false;
        for (auto& d : devices) {
            const bool same = d.is_object() && d.contains("portId") && d["portId"].is_number_unsigned() &&
                              d["portId"].get<std::uint64_t>() == portId;
            if (!same) continue;
            if (k++ == occurrence) {
                d = entry;
                placed = true;
                break;
            }
        }
        if (!placed) devices.push_back(entry);
    }
    const Json doc = {{"format", kFormat}, {"devices", devices}};

    std::string error;
    if (!WriteWholeFile(path, doc.dump(1) + "\n", error))
        return Format(Tr("%s: Zustandsdatei des Simulators nicht schreibbar: %s").c_str(), path.c_str(), error.c_str());
    return {};
}

} // namespace vorlo::sim
