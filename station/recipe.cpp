#include "station/recipe.h"

#include "common/closest_word.h"
#include "common/file_path.h"
#include "common/translate.h"
#include "history/sha256.h"
#include "settings/settings_file_check.h"
#include "update/firmware_file_check.h"
#include "update/hex_trailer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace vorlo::station {

namespace {

struct Line {
    int number = 0;
    std::string key;
    std::string value;
};

std::string Lower(std::string s)
{
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trimmed(std::string s)
{
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// Keys of each section, as the recipe's documentation spells them.
const std::map<std::string, std::vector<std::string>>& KnownKeys()
{
    static const std::map<std::string, std::vector<std::string>> keys = {
        {"recipe", {"name", "hardwareId", "retries", "finalRead"}},
        {"firmware", {"file", "sha256", "version"}},
        {"settings", {"file"}},
        {"calibration", {"mode", "tester"}},
        {"outputTest", {"enabled"}},
        {"slots", {}},
    };
    return keys;
}

std::vector<std::string> Names(const std::vector<std::string>& words)
{
    std::vector<std::string> lower;
    for (const auto& w : words) lower.push_back(Lower(w));
    return lower;
}

std::string Suggestion(const std::string& word, const std::vector<std::string>& candidates)
{
    const std::vector<std::string> lower = Names(candidates);
    const auto closest = ClosestWord(Lower(word), lower);
    if (!closest) return {};
    const auto at = std::find(lower.begin(), lower.end(), *closest) - lower.begin();
    return Format(Tr("; gemeint ist wohl \"%s\"").c_str(), candidates[static_cast<std::size_t>(at)].c_str());
}

std::optional<bool> YesNo(const std::string& value)
{
    const std::string v = Lower(value);
    if (v == "yes" || v == "true" || v == "on" || v == "1" || v == "ja") return true;
    if (v == "no" || v == "false" || v == "off" || v == "0" || v == "nein") return false;
    return std::nullopt;
}

std::optional<std::uint64_t> Number(const std::string& value)
{
    if (value.empty() || value.size() > 12) return std::nullopt;
    const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    const std::string digits = hex ? value.substr(2) : value;
    if (digits.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        n = n * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    }
    return n;
}

// "54" or "5.4": two decimal digits, as identify reports them.
std::optional<int> Version(const std::string& value)
{
    if (value.size() == 3 && std::isdigit(static_cast<unsigned char>(value[0])) && value[1] == '.' &&
        std::isdigit(static_cast<unsigned char>(value[2])))
        return (value[0] - '0') * 10 + (value[2] - '0');
    const auto n = Number(value);
    if (n && *n <= 99 && value.find_first_of("xX") == std::string::npos) return static_cast<int>(*n);
    return std::nullopt;
}

std::string FileSha256(const std::string& path, bool& readable)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    readable = static_cast<bool>(in);
    history::Sha256 hash;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        if (in.gcount() > 0) hash.Update(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) readable = false;
    return hash.HexDigest();
}

class Checker {
public:
    explicit Checker(const std::string& path) : path_(path) {}

    void Problem(int line, const std::string& text, ErrorCode code = ErrorCode::BadFile)
    {
        const std::string where = line > 0 ? Format(Tr("%s, Zeile %d").c_str(), path_.c_str(), line) : path_;
        problems.push_back({code, where + ": " + text});
    }

    std::vector<RecipeProblem> problems;

private:
    std::string path_;
};

std::string Resolved(const std::string& recipePath, const std::string& file)
{
    const auto p = PathFromUtf8(file);
    if (p.is_absolute()) return file;
    const auto folder = PathFromUtf8(recipePath).parent_path();
    return PathToUtf8((folder / p).lexically_normal());
}

} // namespace

std::vector<std::string> Recipe::Steps() const
{
    std::vector<std::string> steps{"connect"};
    if (firmware) steps.emplace_back("firmware");
    if (settings) steps.emplace_back("settings");
    if (calibration != Calibration::Off) steps.emplace_back("calibration");
    if (outputTest) steps.emplace_back("output-test");
    if (finalRead) steps.emplace_back("final-read");
    return steps;
}

std::string Recipe::SlotName(std::uint32_t portId) const
{
    if (const auto it = slots.find(portId); it != slots.end()) return it->second;
    return std::to_string(portId);
}

std::string VersionText(int version) { return std::to_string(version / 10) + "." + std::to_string(version % 10); }

LoadedRecipe LoadRecipe(const std::string& path)
{
    LoadedRecipe loaded;
    Recipe& r = loaded.recipe;
    r.path = path;
    Checker check(path);

    std::error_code ec;
    const auto status = std::filesystem::status(PathFromUtf8(path), ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        check.Problem(0, Tr("ist keine Datei"), ErrorCode::IoError);
        loaded.problems = check.problems;
        return loaded;
    }
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        check.Problem(0, Tr("kann die Rezeptdatei nicht öffnen"), ErrorCode::IoError);
        loaded.problems = check.problems;
        return loaded;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool readable = true;
    r.sha256 = FileSha256(path, readable);
    if (bytes.empty()) {
        check.Problem(0, Tr("die Rezeptdatei ist leer"));
        loaded.problems = check.problems;
        return loaded;
    }
    if (bytes.find('\0') != std::string::npos) {
        check.Problem(0, Tr("die Rezeptdatei ist keine Textdatei"));
        loaded.problems = check.problems;
        return loaded;
    }

    // Sections with their lines, names as the documentation spells them.
    std::map<std::string, std::vector<Line>> sections;
    std::set<std::string> seenSections;
    std::string section;
    std::istringstream text(bytes.substr(bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
    std::string raw;
    int number = 0;
    std::vector<std::string> sectionNames;
    for (const auto& [name, keys] : KnownKeys()) sectionNames.push_back(name);
    while (std::getline(text, raw)) {
        ++number;
        const std::string line = Trimmed(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                check.Problem(number, Format(Tr("erwartet [Abschnitt], erhalten \"%s\"").c_str(), line.c_str()));
                section.clear();
                continue;
            }
            const std::string name = Trimmed(line.substr(1, line.size() - 2));
            section.clear();
            for (const auto& known : sectionNames)
                if (Lower(known) == Lower(name)) section = known;
            if (section.empty()) {
                check.Problem(number, Format(Tr("unbekannter Abschnitt [%s]").c_str(), name.c_str()) +
                                          Suggestion(name, sectionNames));
                section = "?";
            } else if (!seenSections.insert(section).second) {
                check.Problem(number, Format(Tr("Abschnitt [%s] steht zweimal in der Datei").c_str(), section.c_str()));
            }
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            check.Problem(number, Format(Tr("erwartet Schlüssel=Wert, erhalten \"%s\"").c_str(), line.c_str()));
            continue;
        }
        if (section == "?") continue;
        if (section.empty()) {
            check.Problem(number, Tr("Schlüssel vor dem ersten Abschnitt"));
            continue;
        }
        Line l{number, Trimmed(line.substr(0, eq)), Trimmed(line.substr(eq + 1))};
        if (section != "slots") {
            const auto& keys = KnownKeys().at(section);
            std::string known;
            for (const auto& k : keys)
                if (Lower(k) == Lower(l.key)) known = k;
            if (known.empty()) {
                check.Problem(number, Format(Tr("unbekannter Schlüssel \"%s\" in [%s]").c_str(), l.key.c_str(),
                                             section.c_str()) +
                                          Suggestion(l.key, keys));
                continue;
            }
            for (const auto& earlier : sections[section])
                if (earlier.key == known)
                    check.Problem(number, Format(Tr("Schlüssel \"%s\" steht zweimal in [%s]").c_str(), known.c_str(),
                                                 section.c_str()));
            l.key = known;
        }
        sections[section].push_back(l);
    }

    const auto value = [&](const std::string& sec, const std::string& key) -> const Line* {
        const auto it = sections.find(sec);
        if (it == sections.end()) return nullptr;
        for (const auto& l : it->second)
            if (l.key == key) return &l;
        return nullptr;
    };

    // [recipe]
    if (!seenSections.count("recipe")) check.Problem(0, Tr("der Abschnitt [recipe] fehlt"));
    if (const Line* l = value("recipe", "name"); l && !l->value.empty())
        r.name = l->value;
    else if (seenSections.count("recipe"))
        check.Problem(l ? l->number : 0, Tr("[recipe] braucht einen Namen (name=...)"));
    if (const Line* l = value("recipe", "hardwareId")) {
        std::istringstream ids(l->value);
        std::string id;
        while (std::getline(ids, id, ',')) {
            id = Trimmed(id);
            const auto n = Number(id);
            if (!n || *n > 65535)
                check.Problem(l->number,
                              Format(Tr("hardwareId: erwartet Zahlen von 0 bis 65535, durch Komma getrennt, erhalten \"%s\"")
                                         .c_str(),
                                     id.c_str()));
            else
                r.hardwareIds.push_back(static_cast<std::uint16_t>(*n));
        }
    }
    if (r.hardwareIds.empty() && seenSections.count("recipe") && check.problems.empty())
        check.Problem(0, Tr("[recipe] braucht die Hardware-ID der Geräte (hardwareId=...)"));
    if (const Line* l = value("recipe", "retries")) {
        const auto n = Number(l->value);
        if (!n || *n > 5)
            check.Problem(l->number,
                          Format(Tr("retries: erwartet eine Zahl von 0 bis 5, erhalten \"%s\"").c_str(), l->value.c_str()));
        else
            r.retries = static_cast<int>(*n);
    }
    if (const Line* l = value("recipe", "finalRead")) {
        const auto b = YesNo(l->value);
        if (!b)
            check.Problem(l->number,
                          Format(Tr("finalRead: erwartet yes oder no, erhalten \"%s\"").c_str(), l->value.c_str()));
        else
            r.finalRead = *b;
    }

    // [firmware]
    if (seenSections.count("firmware")) {
        Recipe::Firmware fw;
        const Line* file = value("firmware", "file");
        const Line* sha = value("firmware", "sha256");
        const Line* version = value("firmware", "version");
        if (!file || file->value.empty()) check.Problem(0, Tr("[firmware] braucht die HEX-Datei (file=...)"));
        if (!sha) check.Problem(0, Tr("[firmware] braucht die SHA-256 der HEX-Datei (sha256=...)"));
        if (!version) check.Problem(0, Tr("[firmware] braucht die Firmwareversion, die die Datei bringt (version=...)"));
        if (version) {
            if (const auto v = Version(version->value))
                fw.version = *v;
            else
                check.Problem(version->number,
                              Format(Tr("version: erwartet eine Version wie 5.4 oder 54, erhalten \"%s\"").c_str(),
                                     version->value.c_str()));
        }
        if (file && !file->value.empty()) {
            fw.file = Resolved(path, file->value);
            const FirmwareFileCheck hex = CheckFirmwareFile(fw.file);
            const HexTrailer trailer = hex.ok ? FindHexTrailer(fw.file) : HexTrailer{};
            if (!hex.ok) {
                check.Problem(file->number, hex.message, hex.code);
            } else if (trailer.Any()) {
                // Every unit would get the part before the end record alone.
                check.Problem(file->number,
                              Format(Tr("%s; die Station nimmt nur eine Datei, die mit ihrem Ende-Satz endet").c_str(),
                                     HexTrailerText(fw.file, trailer).c_str()));
            } else {
                fw.blocks = hex.blocks;
                bool ok = true;
                fw.sha256 = FileSha256(fw.file, ok);
                if (!ok)
                    check.Problem(file->number, Format(Tr("kann %s nicht lesen").c_str(), fw.file.c_str()),
                                  ErrorCode::IoError);
                else if (sha && Lower(sha->value) != fw.sha256)
                    check.Problem(sha->number,
                                  Format(Tr("SHA-256 von %s: erwartet %s, die Datei hat %s").c_str(), fw.file.c_str(),
                                         Lower(sha->value).c_str(), fw.sha256.c_str()));
            }
        }
        r.firmware = fw;
    }

    // [settings]
    if (seenSections.count("settings")) {
        const Line* file = value("settings", "file");
        if (!file || file->value.empty()) {
            check.Problem(0, Tr("[settings] braucht die Einstellungsdatei (file=...)"));
        } else {
            Recipe::Settings s;
            s.file = Resolved(path, file->value);
            const CheckedSettingsFile settings = LoadCheckedSettingsFile(s.file);
            if (!settings.ok)
                check.Problem(file->number, settings.problems.empty() ? s.file : settings.problems.front(),
                              settings.unreadable ? ErrorCode::IoError : ErrorCode::BadFile);
            else
                s.block = NormalizeSettings(settings.content.block);
            r.settings = s;
        }
    }

    // [calibration]
    if (seenSections.count("calibration")) {
        if (const Line* l = value("calibration", "mode")) {
            const std::string m = Lower(l->value);
            if (m == "off") r.calibration = Recipe::Calibration::Off;
            else if (m == "run") r.calibration = Recipe::Calibration::Run;
            else if (m == "require") r.calibration = Recipe::Calibration::Require;
            else
                check.Problem(l->number, Format(Tr("mode: erwartet off, run oder require, erhalten \"%s\"").c_str(),
                                                l->value.c_str()) +
                                             Suggestion(m, {"off", "run", "require"}));
        } else {
            check.Problem(0, Tr("[calibration] braucht mode=off, run oder require"));
        }
        if (const Line* l = value("calibration", "tester")) {
            const std::string& t = l->value;
            bool printable = !t.empty() && t.size() <= 3;
            for (char c : t) printable = printable && c > ' ' && c < 0x7F;
            if (!printable)
                check.Problem(l->number,
                              Format(Tr("tester: erwartet ein bis drei Zeichen (A-Z, 0-9), erhalten \"%s\"").c_str(),
                                     t.c_str()));
            else
                for (std::size_t i = 0; i < t.size(); ++i) r.tester[i] = static_cast<std::uint8_t>(t[i]);
        } else if (r.calibration == Recipe::Calibration::Run) {
            check.Problem(0, Tr("[calibration] mode=run braucht die Prüferkennung (tester=...)"));
        }
    }

    // [outputTest]
    if (const Line* l = value("outputTest", "enabled")) {
        const auto b = YesNo(l->value);
        if (!b)
            check.Problem(l->number,
                          Format(Tr("enabled: erwartet yes oder no, erhalten \"%s\"").c_str(), l->value.c_str()));
        else
            r.outputTest = *b;
    }

    // [slots]
    if (const auto it = sections.find("slots"); it != sections.end()) {
        std::set<std::string> names;
        for (const auto& l : it->second) {
            const auto id = Number(l.key);
            if (!id || *id > 0xFFFFFFFFull) {
                check.Problem(l.number, Format(Tr("[slots]: erwartet port-ID=Name, erhalten \"%s\"").c_str(),
                                               l.key.c_str()));
                continue;
            }
            if (l.value.empty()) {
                check.Problem(l.number, Format(Tr("[slots]: Platz %s hat keinen Namen").c_str(), l.key.c_str()));
                continue;
            }
            if (!names.insert(l.value).second)
                check.Problem(l.number, Format(Tr("[slots]: der Name \"%s\" steht zweimal").c_str(), l.value.c_str()));
            if (!r.slots.emplace(static_cast<std::uint32_t>(*id), l.value).second)
                check.Problem(l.number, Format(Tr("[slots]: port-ID %s steht zweimal").c_str(), l.key.c_str()));
        }
    }

    if (check.problems.empty() && !r.firmware && !r.settings && r.calibration == Recipe::Calibration::Off &&
        !r.outputTest)
        check.Problem(0, Tr("das Rezept tut nichts: es braucht [firmware], [settings], [calibration] oder [outputTest]"));

    loaded.problems = check.problems;
    return loaded;
}

} // namespace vorlo::station
