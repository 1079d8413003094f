/*
 * Reads a station recipe, checks it together with the firmware and settings files it names, and
 * yields a Recipe plus a sorted list of problems. LoadRecipe reads and hashes the bytes, splits
 * them into sections and then checks section by section, passing one RecipeProblems collector
 * along. A wrong entry is noted and checking goes on, so one run shows many mistakes; only a path
 * or content that cannot be taken as text ends it early. The Recipe may be half filled when there
 * are problems, so callers must look at those first.
 */
#include "station/recipe.h"

#include "common/file_path.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/translate.h"
#include "settings/settings_file_check.h"
#include "station/recipe_text.h"
#include "update/firmware_file_check.h"
#include "update/hex_trailer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace vorlo::station {

namespace {

// What a recipe may say, as the documentation spells it.
const std::vector<RecipeSection>& KnownSections()
{
    // The flags after the keys mark free keys and titled sections: slots and fixtures have
    // port-IDs as keys, which no list can hold, and measurement carries its name in the heading.
    static const std::vector<RecipeSection> sections = {
        {"recipe", {"name", "hardwareId", "retries", "finalRead"}},
        {"firmware", {"file", "sha256", "version"}},
        {"settings", {"file"}},
        {"calibration", {"mode", "tester"}},
        {"outputTest", {"enabled"}},
        {"slots", {}, true},
        {"measurement", {"source", "low", "high", "marginalLow", "marginalHigh", "unit", "samples"}, false, true},
        {"fixtures", {"cycles"}, true},
    };
    return sections;
}

// Case does not matter. Any other text gives no value rather than false, so that a typing error is
// reported and does not quietly switch a step off.
std::optional<bool> YesNo(const std::string& value)
{
    const std::string v = AsciiLower(value);
    if (v == "yes" || v == "true" || v == "on" || v == "1" || v == "ja") return true;
    if (v == "no" || v == "false" || v == "off" || v == "0" || v == "nein") return false;
    return std::nullopt;
}

// "54" or "5.4": two decimal digits, as identify reports them.
std::optional<int> Version(const std::string& value)
{
    // For "5.4" this gives 5 * 10 + 4 = 54, the same number as the spelling "54" below. The casts
    // matter because isdigit is undefined for negative char values.
    if (value.size() == 3 && std::isdigit(static_cast<unsigned char>(value[0])) && value[1] == '.' &&
        std::isdigit(static_cast<unsigned char>(value[2])))
        return (value[0] - '0') * 10 + (value[2] - '0');
    const auto n = ParseUnsigned(value, 99);
    if (n && value.find_first_of("xX") == std::string::npos) return static_cast<int>(*n);
    return std::nullopt;
}

// A relative file counts from the recipe's folder, not from the working directory, so the two can
// be moved together. With the recipe /a/recipes/x.ini, ../fw/y.hex becomes /a/fw/y.hex;
// lexically_normal works on the text alone and does not look at the disk.
std::string Resolved(const std::string& recipePath, const std::string& file)
{
    const auto p = PathFromUtf8(file);
    if (p.is_absolute()) return file;
    const auto folder = PathFromUtf8(recipePath).parent_path();
    return PathToUtf8((folder / p).lexically_normal());
}

// A limit as a recipe writes it: "14500", "-3", "0.5".
std::optional<double> Limit(const std::string& value)
{
    const std::string text(Trimmed(value));
    if (text.empty() || text.size() > 32) return std::nullopt;
    std::size_t used = 0;
    double v = 0.0;
    try {
        // stod throws for text without a number and for one out of range such as 1e999. used says
        // how far it read, so "12abc" with used 2 is refused below.
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // stod also takes hexadecimal floats, nan and inf; the letters x, p and n rule them out, while
    // e stays allowed for 1e3.
    if (used != text.size() || !std::isfinite(v) || text.find_first_of("xXpPnN") != std::string::npos)
        return std::nullopt;
    return v;
}

std::string LimitText(double v)
{
    // %g alone keeps six digits and would show 1234567 as 1.23457e+06. Below 1e15 a whole double
    // is exact, so %.0f prints it in full; 0.5 is left to %g.
    if (v == std::round(v) && std::fabs(v) < 1e15) return Format("%.0f", v);
    return Format("%g", v);
}

// [measurement NAME]: what it takes, its limits and band, its unit.
void LoadMeasurements(const RecipeText& text, RecipeProblems& check, Recipe& r)
{
    for (const auto& section : text.titled) {
        if (section.name != "measurement") continue;
        const std::string shown = "[" + section.key + "]";
        MeasurementDefinition m;
        m.name = section.title;
        bool printable = true;
        // As unsigned char, the bytes of UTF-8 letters lie above 0x7F and pass; as signed char
        // they would be negative and count as control characters.
        for (unsigned char c : m.name) printable = printable && c >= ' ' && c != 0x7F;
        if (!printable) check.Add(section.line, Format(Tr("%s: der Name der Messung enthält Steuerzeichen").c_str(),
                                                       shown.c_str()));
        const auto line = [&](const char* key) { return text.Find(section.key, key); };
        if (const RecipeLine* l = line("source")) {
            m.source = l->value;
            if (const auto parsed = ParseMeasurementSource(l->value))
                m.parsed = *parsed;
            else
                check.Add(l->number, Format(Tr("source: unbekannte Messgröße \"%s\"").c_str(), l->value.c_str()) +
                                         ClosestKnown(l->value, MeasurementSourceNames()));
        } else {
            check.Add(section.line, Format(Tr("%s braucht die Messgröße (source=...)").c_str(), shown.c_str()));
        }
        // Remembers where each limit stood, so that the comparisons after the reading can point at
        // the line of the offending key.
        std::map<std::string, int> lines;
        const auto number = [&](const char* key, std::optional<double>& into) {
            const RecipeLine* l = line(key);
            if (!l) return;
            lines[key] = l->number;
            if (const auto v = Limit(l->value)) into = *v;
            else
                check.Add(l->number,
                          Format(Tr("%s: erwartet eine Zahl wie 14500 oder -2.5, erhalten \"%s\"").c_str(), key,
                                 l->value.c_str()));
        };
        number("low", m.low);
        number("high", m.high);
        number("marginalLow", m.marginalLow);
        number("marginalHigh", m.marginalHigh);
        // Asks for the lines and not for the parsed limits: an unreadable low=abc has had its own
        // message and is not also called missing.
        if (!line("low") && !line("high"))
            check.Add(section.line,
                      Format(Tr("%s braucht eine Grenze (low=... und/oder high=...)").c_str(), shown.c_str()));
        if (m.low && m.high && *m.low > *m.high)
            check.Add(lines["low"], Format(Tr("low=%s liegt über high=%s").c_str(), LimitText(*m.low).c_str(),
                                           LimitText(*m.high).c_str()));
        // The band lies inside the limits: a marginal bound beside its own
        // limit, not beyond the other.
        const auto inside = [&](const char* key, const std::optional<double>& bound, const char* limitKey,
                                const std::optional<double>& limit) {
            if (!bound) return;
            if (!limit) {
                check.Add(lines[key], Format(Tr("%s gilt nur mit %s").c_str(), key, limitKey));
                return;
            }
            // Both limits are compared, not just the bound's own: with low 14500 and high 15900, a
            // marginalLow of 16000 lies above low and is still refused for exceeding high.
            if ((m.low && *bound < *m.low) || (m.high && *bound > *m.high))
                check.Add(lines[key], Format(Tr("%s=%s liegt außerhalb der Grenzen (%s)").c_str(), key,
                                             LimitText(*bound).c_str(), MeasurementLimitsText(m).c_str()));
        };
        inside("marginalLow", m.marginalLow, "low", m.low);
        inside("marginalHigh", m.marginalHigh, "high", m.high);
        // Crossed bounds would leave no plain pass: with marginalLow 15500 and marginalHigh 15000,
        // 15200 is below the first and 15600 above the second, so a value inside the limits would
        // always be marginal.
        if (m.marginalLow && m.marginalHigh && *m.marginalLow > *m.marginalHigh)
            check.Add(lines["marginalLow"], Format(Tr("marginalLow=%s liegt über marginalHigh=%s").c_str(),
                                                   LimitText(*m.marginalLow).c_str(),
                                                   LimitText(*m.marginalHigh).c_str()));
        if (const RecipeLine* l = line("unit")) m.unit = l->value;
        const bool statistic = m.parsed.statistic != MeasurementSource::Statistic::None;
        // Ten read-alls unless the recipe says otherwise; a plain value needs one, as
        // MeasureSource uses only the first record for it. So samples=1 is accepted for a plain
        // source and samples=2 is not.
        m.samples = statistic ? 10 : 1;
        if (const RecipeLine* l = line("samples")) {
            const auto n = ParseUnsigned(l->value, kMaxMeasurementSamples);
            if (!n || *n < 1)
                check.Add(l->number, Format(Tr("samples: erwartet eine Zahl von 1 bis %d, erhalten \"%s\"").c_str(),
                                            kMaxMeasurementSamples, l->value.c_str()));
            else if (!statistic && *n > 1)
                check.Add(l->number, Tr("samples gilt nur für eine Statistik: min(), max(), mean(), span() oder noise()"));
            else
                m.samples = static_cast<int>(*n);
        }
        r.measurements.push_back(std::move(m));
    }
}

} // namespace

// The order is fixed here and does not follow the order of sections in the recipe: connecting
// comes first, and writing comes before calibrating, testing and measuring. With firmware, one
// measurement and finalRead off the result is Connect, Firmware, Measure.
std::vector<Step> Recipe::Steps() const
{
    std::vector<Step> steps{Step::Connect};
    if (firmware) steps.push_back(Step::Firmware);
    if (settings) steps.push_back(Step::Settings);
    if (calibration != Calibration::Off) steps.push_back(Step::Calibration);
    if (outputTest) steps.push_back(Step::OutputTest);
    if (finalRead) steps.push_back(Step::FinalRead);
    if (!measurements.empty()) steps.push_back(Step::Measure);
    return steps;
}

std::optional<std::int64_t> Recipe::CycleLimit(std::uint32_t portId) const
{
    // A port's own entry wins over the general one: with cycles=50000 and 7=20000, port 7 has
    // 20000 and port 8 has 50000.
    if (const auto it = slotCycles.find(portId); it != slotCycles.end()) return it->second;
    return cycles;
}

namespace {

// [fixtures]: cycles=N for every fixture, port-ID=N for one.
void ReadFixtures(const RecipeText& text, Recipe& r, RecipeProblems& check)
{
    const auto* lines = text.Entries("fixtures");
    if (lines == nullptr) return;
    constexpr std::uint64_t kMostCycles = 100000000;
    for (const auto& l : *lines) {
        const auto n = ParseUnsigned(l.value, kMostCycles);
        const bool all = EqualsIgnoringCase(l.key, "cycles");
        // Bounded to 32 bits, so the cast to the port-ID below loses nothing. For cycles= it stays
        // empty, and only the branch for a single port reads it.
        const auto id = all ? std::optional<std::uint64_t>() : ParseUnsigned(l.key, 0xFFFFFFFFu);
        if (!all && !id) {
            check.Add(l.number, Format(Tr("[fixtures]: erwartet cycles=N oder port-ID=N, erhalten \"%s\"").c_str(),
                                       l.key.c_str()));
            continue;
        }
        if (!n || *n == 0) {
            check.Add(l.number, Format(Tr("[fixtures]: %s: erwartet eine Zahl von Zyklen von 1 bis %llu, erhalten "
                                          "\"%s\"").c_str(),
                                       l.key.c_str(), static_cast<unsigned long long>(kMostCycles), l.value.c_str()));
            continue;
        }
        // emplace leaves an existing entry alone, so of two lines for one port the first stands
        // and the second is reported. Ports are compared as numbers, not by their spelling.
        if (all) r.cycles = static_cast<std::int64_t>(*n);
        else if (!r.slotCycles.emplace(static_cast<std::uint32_t>(*id), static_cast<std::int64_t>(*n)).second)
            check.Add(l.number, Format(Tr("[fixtures]: port-ID %s steht zweimal").c_str(), l.key.c_str()));
    }
}

} // namespace

std::string Recipe::SlotName(std::uint32_t portId) const
{
    if (const auto it = slotNames.find(portId); it != slotNames.end()) return it->second;
    return std::to_string(portId);
}

// Undoes Version: 54 becomes 5.4, and 7 becomes 0.7.
std::string VersionNumberText(int version) { return std::to_string(version / 10) + "." + std::to_string(version % 10); }

LoadedRecipe LoadRecipe(const std::string& path)
{
    LoadedRecipe loaded;
    Recipe& r = loaded.recipe;
    r.path = path;
    RecipeProblems check(path);
    // Each way out goes through here, so that the problems are in loaded before it is copied out.
    // r refers into loaded, so what was read up to then goes along.
    const auto done = [&] {
        loaded.problems = check.Sorted();
        return loaded;
    };

    std::error_code ec;
    const auto status = std::filesystem::status(PathFromUtf8(path), ec);
    // A directory can be opened as a stream on Linux and fails only on reading, so it is turned
    // away first with its own message. A path that does not exist gets through and fails at the
    // open below.
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        check.Add(0, Tr("ist keine Datei"), ErrorCode::IoError);
        return done();
    }
    // Read once: the hash names the very bytes that were checked.
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        check.Add(0, Tr("kann die Rezeptdatei nicht öffnen"), ErrorCode::IoError);
        return done();
    }
    // The extra parentheses keep this from being parsed as a function declaration. The binary mode
    // above leaves line ends alone, so the hash is of the file's own bytes on Windows too.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        check.Add(0, Tr("kann die Rezeptdatei nicht öffnen"), ErrorCode::IoError);
        return done();
    }
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    r.sha256 = hash.HexDigest();
    if (bytes.empty()) {
        check.Add(0, Tr("die Rezeptdatei ist leer"));
        return done();
    }
    // A zero byte marks a binary file, and also UTF-16 text, where each ASCII letter brings one.
    if (bytes.find('\0') != std::string::npos) {
        check.Add(0, Tr("die Rezeptdatei ist keine Textdatei"));
        return done();
    }

    const RecipeText text = ReadRecipeText(bytes, KnownSections(), check);
    const auto value = [&](const std::string& sec, const std::string& key) { return text.Find(sec, key); };
    const auto has = [&](const std::string& sec) { return text.Has(sec); };

    // [recipe]
    if (!has("recipe")) check.Add(0, Tr("der Abschnitt [recipe] fehlt"));
    // An empty name counts as missing. l stays in scope in the else branches, so the message
    // points at the name= line if there is one and otherwise carries 0, for no particular line.
    if (const RecipeLine* l = value("recipe", "name"); l && !l->value.empty())
        r.name = l->value;
    else if (has("recipe"))
        check.Add(l ? l->number : 0, Tr("[recipe] braucht einen Namen (name=...)"));
    if (const RecipeLine* l = value("recipe", "hardwareId")) {
        std::istringstream ids(l->value);
        std::string id;
        // Splits at commas: "84, 85" gives "84" and " 85", and trimming drops the space. getline
        // yields nothing after a trailing comma, so "84," is one ID.
        while (std::getline(ids, id, ',')) {
            const auto n = ParseUnsigned(Trimmed(id), 65535);
            if (!n)
                check.Add(l->number,
                              Format(Tr("hardwareId: erwartet Zahlen von 0 bis 65535, durch Komma getrennt, erhalten \"%s\"")
                                         .c_str(),
                                     id.c_str()));
            else
                r.hardwareIds.push_back(static_cast<std::uint16_t>(*n));
        }
    }
    // Asked only while no problem is noted: an ID that could not be read also leaves the list
    // empty, and has had its message.
    if (r.hardwareIds.empty() && has("recipe") && check.Empty())
        check.Add(0, Tr("[recipe] braucht die Hardware-ID der Geräte (hardwareId=...)"));
    if (const RecipeLine* l = value("recipe", "retries")) {
        const auto n = ParseUnsigned(l->value, 5);
        if (!n)
            check.Add(l->number,
                          Format(Tr("retries: erwartet eine Zahl von 0 bis 5, erhalten \"%s\"").c_str(), l->value.c_str()));
        else
            r.retries = static_cast<int>(*n);
    }
    if (const RecipeLine* l = value("recipe", "finalRead")) {
        const auto b = YesNo(l->value);
        if (!b)
            check.Add(l->number,
                          Format(Tr("finalRead: erwartet yes oder no, erhalten \"%s\"").c_str(), l->value.c_str()));
        else
            r.finalRead = *b;
    }

    // [firmware]
    if (has("firmware")) {
        Recipe::Firmware fw;
        const RecipeLine* file = value("firmware", "file");
        const RecipeLine* sha = value("firmware", "sha256");
        const RecipeLine* version = value("firmware", "version");
        if (!file || file->value.empty()) check.Add(0, Tr("[firmware] braucht die HEX-Datei (file=...)"));
        if (!sha) check.Add(0, Tr("[firmware] braucht die SHA-256 der HEX-Datei (sha256=...)"));
        if (!version) check.Add(0, Tr("[firmware] braucht die Firmwareversion, die die Datei bringt (version=...)"));
        if (version) {
            if (const auto v = Version(version->value))
                fw.version = *v;
            else
                check.Add(version->number,
                              Format(Tr("version: erwartet eine Version wie 5.4 oder 54, erhalten \"%s\"").c_str(),
                                     version->value.c_str()));
        }
        if (file && !file->value.empty()) {
            fw.file = Resolved(path, file->value);
            // The checks build on each other: the trailer is looked for only in a file that passed
            // as HEX, and the file is pinned only if it has none.
            const FirmwareFileCheck hex = CheckFirmwareFile(fw.file);
            const HexTrailer trailer = hex.ok ? FindHexTrailer(fw.file) : HexTrailer{};
            if (!hex.ok) {
                check.Add(file->number, hex.message, hex.code);
            } else if (trailer.Any()) {
                // Every unit would get the part before the end record alone.
                check.Add(file->number,
                          Format(Tr("%s; die Station nimmt nur eine Datei, die mit ihrem Ende-Satz endet").c_str(),
                                 HexTrailerText(fw.file, trailer).c_str()));
            } else {
                std::string problem;
                fw.pinned = PinnedFirmware::Load(fw.file, problem);
                if (fw.pinned) {
                    fw.sha256 = fw.pinned->FileSha256();
                    fw.blocks = fw.pinned->Blocks();
                }
                // The recipe may write its SHA-256 in capitals, as it is lowered before comparing.
                // The comparison is with the pinned bytes, not with another reading of the path.
                if (!fw.pinned)
                    check.Add(file->number, problem, ErrorCode::IoError);
                else if (sha && AsciiLower(sha->value) != fw.sha256)
                    check.Add(sha->number,
                                  Format(Tr("SHA-256 von %s: erwartet %s, die Datei hat %s").c_str(), fw.file.c_str(),
                                         AsciiLower(sha->value).c_str(), fw.sha256.c_str()));
            }
        }
        // Set even after a mistake. Wherever fw.pinned stays null a problem has been noted, so a
        // recipe without problems has its image.
        r.firmware = fw;
    }

    // [settings]
    if (has("settings")) {
        const RecipeLine* file = value("settings", "file");
        if (!file || file->value.empty()) {
            check.Add(0, Tr("[settings] braucht die Einstellungsdatei (file=...)"));
        } else {
            Recipe::Settings s;
            s.file = Resolved(path, file->value);
            const CheckedSettingsFile settings = LoadCheckedSettingsFile(s.file);
            // Of the settings file's problems only the first is passed on, or the path if there is
            // none. A file that could not be read gets another code than one with wrong content.
            if (!settings.ok)
                check.Add(file->number, settings.problems.empty() ? s.file : settings.problems.front(),
                              settings.unreadable ? ErrorCode::IoError : ErrorCode::BadFile);
            else
                s.block = NormalizeSettings(settings.content.block);
            r.settings = s;
        }
    }

    // [calibration]
    if (has("calibration")) {
        if (const RecipeLine* l = value("calibration", "mode")) {
            const std::string m = AsciiLower(l->value);
            if (m == "off") r.calibration = Recipe::Calibration::Off;
            else if (m == "run") r.calibration = Recipe::Calibration::Run;
            else if (m == "require") r.calibration = Recipe::Calibration::Require;
            else
                check.Add(l->number, Format(Tr("mode: erwartet off, run oder require, erhalten \"%s\"").c_str(),
                                                l->value.c_str()) +
                                             ClosestKnown(m, {"off", "run", "require"}));
        } else {
            check.Add(0, Tr("[calibration] braucht mode=off, run oder require"));
        }
        if (const RecipeLine* l = value("calibration", "tester")) {
            const std::string& t = l->value;
            bool printable = !t.empty() && t.size() <= 3;
            // Accepts 0x21 to 0x7E, so no space; the bytes of a UTF-8 letter fail one of the two
            // comparisons whether char is signed or not.
            for (char c : t) printable = printable && c > ' ' && c < 0x7F;
            if (!printable)
                check.Add(l->number,
                              Format(Tr("tester: erwartet ein bis drei Zeichen (A-Z, 0-9), erhalten \"%s\"").c_str(),
                                     t.c_str()));
            else
                for (std::size_t i = 0; i < t.size(); ++i) r.tester[i] = static_cast<std::uint8_t>(t[i]);
        } else if (r.calibration == Recipe::Calibration::Run) {
            // Only run needs the tester; with require a missing one passes. The branch depends on
            // the mode, which therefore has to be read before.
            check.Add(0, Tr("[calibration] mode=run braucht die Prüferkennung (tester=...)"));
        }
    }

    // [outputTest]
    if (const RecipeLine* l = value("outputTest", "enabled")) {
        const auto b = YesNo(l->value);
        if (!b)
            check.Add(l->number,
                          Format(Tr("enabled: erwartet yes oder no, erhalten \"%s\"").c_str(), l->value.c_str()));
        else
            r.outputTest = *b;
    }

    // [slots]
    if (const auto* slotLines = text.Entries("slots")) {
        // Names must differ as well as ports, since SlotName gives the name alone and two alike
        // could not be told apart. The comparison is exact, so A1 and a1 are two names.
        std::set<std::string> names;
        for (const auto& l : *slotLines) {
            const auto id = ParseUnsigned(l.key, 0xFFFFFFFFu);
            if (!id) {
                check.Add(l.number, Format(Tr("[slots]: erwartet port-ID=Name, erhalten \"%s\"").c_str(),
                                               l.key.c_str()));
                continue;
            }
            if (l.value.empty()) {
                check.Add(l.number, Format(Tr("[slots]: Platz %s hat keinen Namen").c_str(), l.key.c_str()));
                continue;
            }
            if (!names.insert(l.value).second)
                check.Add(l.number, Format(Tr("[slots]: der Name \"%s\" steht zweimal").c_str(), l.value.c_str()));
            if (!r.slotNames.emplace(static_cast<std::uint32_t>(*id), l.value).second)
                check.Add(l.number, Format(Tr("[slots]: port-ID %s steht zweimal").c_str(), l.key.c_str()));
        }
    }

    // Both calls add to check, so they have to run before the test below and before done sorts the
    // problems.
    LoadMeasurements(text, check, r);
    ReadFixtures(text, r, check);

    // Only asked of a recipe without other problems. finalRead does not count as work: a recipe
    // with a name, a hardware ID and finalRead=yes alone is refused.
    if (check.Empty() && !r.firmware && !r.settings && r.calibration == Recipe::Calibration::Off &&
        !r.outputTest && r.measurements.empty())
        check.Add(0, Tr("das Rezept tut nichts: es braucht [firmware], [settings], [calibration], [outputTest] oder "
                        "[measurement NAME]"));

    return done();
}

} // namespace vorlo::station
