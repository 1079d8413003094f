#include "settings/settings_file.h"

#include "common/file_path.h"
#include "common/output_file.h"
#include "common/translate.h"
#include "settings/ini_document.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#if __has_include(<unistd.h>) && !defined(_WIN32)
#include <unistd.h>
#define VORLO_HAVE_POSIX 1
#endif

namespace vorlo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSection = "settings";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

struct IntegerKey {
    const char* name;
    int address;
};

// The order a new file lists them in, after Version; DynTime spans two bytes.
constexpr std::array<IntegerKey, 15> kIntegerKeys{{
    {"Output", addr::Output},
    {"On", addr::On},
    {"Off", addr::Off},
    {"DynTime", addr::DynTimeHigh},
    {"LED1Logic", addr::LED1Logic},
    {"LED2Logic", addr::LED2Logic},
    {"LED3Logic", addr::LED3Logic},
    {"Vibration", addr::Vibration},
    {"LED1Bright", addr::LED1Bright},
    {"LED2Bright", addr::LED2Bright},
    {"LED3Bright", addr::LED3Bright},
    {"FlashTime", addr::FlashTime},
    {"LG1", addr::LG1},
    {"LG2", addr::LG2},
    {"Reaction", addr::Reaction},
}};

// ---- character codes -------------------------------------------------------

// Windows-1252 bytes 0x80..0x9F; the five holes map to the C1 controls, as
// MultiByteToWideChar does, so every byte survives a round trip.
constexpr std::array<char32_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at s[i], advancing i; kInvalid (one byte
// consumed) for anything malformed, overlong or a surrogate.
char32_t NextUtf8(std::string_view s, size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kInvalid;
    }
    if (i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return kInvalid;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kInvalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kInvalid;
    }
    i += static_cast<size_t>(len);
    return cp;
}

bool IsValidUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();)
        if (NextUtf8(s, i) == kInvalid) return false;
    return true;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Cp1252ToUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size() * 2);
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char32_t{b});
    }
    return out;
}

// The Windows-1252 byte of a character, or -1 when it has none.
int Cp1252Byte(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    if (cp == kInvalid) return -1;
    for (size_t k = 0; k < kCp1252High.size(); ++k)
        if (kCp1252High[k] == cp) return static_cast<int>(0x80 + k);
    return -1;
}

// Characters without a Windows-1252 form become '?', as the Windows tool's
// own conversion writes them.
std::string Utf8ToCp1252(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const int byte = Cp1252Byte(NextUtf8(s, i));
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

// The characters of s that Utf8ToCp1252 turns into '?', each once, in
// order; a malformed byte shows as \xNN.
std::string LostInCp1252(std::string_view s)
{
    std::vector<std::string> lost;
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        const char32_t cp = NextUtf8(s, i);
        if (Cp1252Byte(cp) >= 0) continue;
        const std::string shown =
            cp == kInvalid ? Format("\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(s[at])))
                           : std::string(s.substr(at, i - at));
        if (std::find(lost.begin(), lost.end(), shown) == lost.end()) lost.push_back(shown);
    }
    std::string text;
    for (const auto& c : lost) text += (text.empty() ? "" : " ") + c;
    return text;
}

// Malformed sequences in a legend handed to us become '?', like unmappable
// characters in an 8-bit file.
std::string CleanUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char32_t cp = NextUtf8(s, i);
        if (cp == kInvalid) out += '?';
        else AppendUtf8(out, cp);
    }
    return out;
}

std::string Utf16LeToUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    auto unit = [&](size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[i]) |
                                     (static_cast<unsigned char>(s[i + 1]) << 8));
    };
    size_t i = 0;
    for (; i + 1 < s.size(); i += 2) {
        char32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < s.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        AppendUtf8(out, cp);
    }
    if (i < s.size()) AppendUtf8(out, 0xFFFD);
    return out;
}

std::string Utf8ToUtf16Le(std::string_view s)
{
    std::string out;
    out.reserve(s.size() * 2);
    auto put = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (size_t i = 0; i < s.size();) {
        char32_t cp = NextUtf8(s, i);
        if (cp == kInvalid) cp = 0xFFFD;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// ---- file text -------------------------------------------------------------

// How the file's bytes spell its text. The Windows tool writes 8-bit files;
// an editor may have saved one as UTF-8 with BOM or as UTF-16 ("Unicode"),
// which the Windows profile functions read as well.
enum class FileEncoding { EightBit, Utf8Bom, Utf16Le };

struct FileText {
    std::string text; // UTF-8 for the Unicode forms, the raw bytes otherwise
    FileEncoding encoding = FileEncoding::EightBit;
};

FileText DecodeFileText(std::string_view bytes)
{
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        return {std::string(bytes.substr(kUtf8Bom.size())), FileEncoding::Utf8Bom};
    if (bytes.substr(0, kUtf16LeBom.size()) == kUtf16LeBom)
        return {Utf16LeToUtf8(bytes.substr(kUtf16LeBom.size())), FileEncoding::Utf16Le};
    return {std::string(bytes), FileEncoding::EightBit};
}

std::string EncodeFileText(const std::string& text, FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::Utf8Bom: return std::string(kUtf8Bom) + text;
    case FileEncoding::Utf16Le: return std::string(kUtf16LeBom) + Utf8ToUtf16Le(text);
    case FileEncoding::EightBit: break;
    }
    return text;
}

// The legend goes on one line: control characters (a pasted line break
// would start a new key) become blanks. Blanks at either end or a quoted
// legend are wrapped in quotes, because readers trim and strip one pair.
std::string LegendValue(std::string_view legend)
{
    std::string v(legend);
    for (char& c : v)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    const bool edgeBlank = !v.empty() && (v.front() == ' ' || v.back() == ' ');
    const bool quoted = v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'');
    if (edgeBlank || quoted) v = '"' + v + '"';
    return v;
}

// ---- files -----------------------------------------------------------------

std::string SystemMessage(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Reads at most kMaxSettingsFileBytes; larger files and non-files are refused.
bool ReadCapped(const fs::path& file, std::string& bytes, std::string& error, bool* unreadable = nullptr)
{
    const std::string path = PathToUtf8(file);
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (unreadable != nullptr) *unreadable = true;
    if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
        error = Format(Tr("%s ist keine Datei.").c_str(), Quoted(path).c_str());
        return false;
    }
    std::FILE* f = OpenFile(file, "rb");
    if (f == nullptr) {
        error = Format(Tr("Die Datei %s konnte nicht geöffnet werden: %s").c_str(), Quoted(path).c_str(),
                       SystemMessage(errno).c_str());
        return false;
    }
    // Read one byte past the limit, so a file that grows meanwhile or lies
    // about its size is caught as well.
    bytes.clear();
    std::array<char, 16384> chunk{};
    bool failed = false;
    while (bytes.size() <= kMaxSettingsFileBytes) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), f);
        bytes.append(chunk.data(), n);
        if (n < chunk.size()) {
            failed = std::ferror(f) != 0;
            break;
        }
    }
    const int readErrno = errno;
    std::fclose(f);
    if (failed) {
        error = Format(Tr("Die Datei %s konnte nicht gelesen werden: %s").c_str(), Quoted(path).c_str(),
                       SystemMessage(readErrno).c_str());
        return false;
    }
    if (unreadable != nullptr) *unreadable = false;
    if (bytes.size() > kMaxSettingsFileBytes) {
        error = Format(Tr("Die Datei %s ist zu groß für eine Einstellungsdatei (mehr als %zu Bytes).").c_str(),
                       Quoted(path).c_str(), kMaxSettingsFileBytes);
        bytes.clear();
        return false;
    }
    return true;
}

bool IsReadOnly([[maybe_unused]] const fs::path& target, const fs::file_status& st)
{
    constexpr auto anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((st.permissions() & anyWrite) == fs::perms::none) return true;
#ifdef VORLO_HAVE_POSIX
    if (::access(target.c_str(), W_OK) != 0) return true;
#endif
    return false;
}

} // namespace

SettingsTextRead ReadSettingsText(std::string_view fileBytes)
{
    const FileText file = DecodeFileText(fileBytes);
    const IniDocument doc = IniDocument::Parse(file.text);
    SettingsTextRead result;
    result.sectionFound = doc.HasSection(kSection);
    if (!result.sectionFound) return result;

    auto integer = [&](const char* key) -> long long {
        const auto text = doc.Get(kSection, key);
        if (!text) return 0;
        return ParseIniInteger(*text).value_or(0);
    };
    // Version is not compared with anything: files of any version load alike.
    SettingsBlock& b = result.content.block;
    for (const IntegerKey& k : kIntegerKeys) {
        // Two's complement low bits, so -1 reads as 0xFF (0xFFFF for DynTime).
        const auto value = static_cast<unsigned long long>(integer(k.name));
        if (k.address == addr::DynTimeHigh) {
            b[addr::DynTimeHigh] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
            b[addr::DynTimeLow] = static_cast<std::uint8_t>(value & 0xFF);
        } else {
            b[static_cast<size_t>(k.address)] = static_cast<std::uint8_t>(value & 0xFF);
        }
    }
    for (const auto& r : doc.RepeatedKeys(kSection)) result.repeats.push_back({r.name, r.firstLine, r.repeatLine});
    // Files of the Windows tool hold the legend in Windows-1252; a legend
    // that is valid UTF-8 was written by a Unicode-aware editor or tool.
    const std::string legend = doc.Get(kSection, "Legend").value_or(std::string());
    result.content.legend = IsValidUtf8(legend) ? legend : Cp1252ToUtf8(legend);
    return result;
}

std::vector<std::string> SettingsTextRead::RepeatedKeyWarnings(const std::string& path) const
{
    std::vector<std::string> warnings;
    for (const Repeat& r : repeats)
        warnings.push_back(Format(Tr("Warnung: %s, Zeile %d: %s steht schon in Zeile %d; es gilt die erste, wie unter "
                                     "Windows").c_str(),
                                  Quoted(path).c_str(), r.repeatLine, r.key.c_str(), r.firstLine));
    return warnings;
}

std::string WriteSettingsText(std::string_view existingFileBytes, const SettingsFileContent& content)
{
    const FileText file = DecodeFileText(existingFileBytes);
    IniDocument doc = IniDocument::Parse(file.text);
    const SettingsBlock& b = content.block;

    doc.Set(kSection, "Version", std::to_string(kSettingsFileVersion));
    for (const IntegerKey& k : kIntegerKeys) {
        const int value = k.address == addr::DynTimeHigh
                              ? 256 * b[addr::DynTimeHigh] + b[addr::DynTimeLow]
                              : b[static_cast<size_t>(k.address)];
        doc.Set(kSection, k.name, std::to_string(value));
    }
    const std::string legend = LegendValue(content.legend);
    doc.Set(kSection, "Legend",
            file.encoding == FileEncoding::EightBit ? Utf8ToCp1252(legend) : CleanUtf8(legend));
    return EncodeFileText(doc.Serialize(), file.encoding);
}

SettingsFileResult ReadSettingsFileBytes(const std::string& path, std::string& bytes)
{
    SettingsFileResult result;
    result.ok = ReadCapped(PathFromUtf8(path), bytes, result.error, &result.unreadable);
    return result;
}

SettingsFileResult LoadSettingsFile(const std::string& path, SettingsFileContent& out)
{
    SettingsFileResult result;
    std::string bytes;
    if (!ReadCapped(PathFromUtf8(path), bytes, result.error, &result.unreadable)) return result;
    SettingsTextRead read = ReadSettingsText(bytes);
    for (const std::string& line : read.RepeatedKeyWarnings(path))
        result.warning += (result.warning.empty() ? "" : "\n") + line;
    if (!read.sectionFound)
        result.warning = Format(Tr("Die Datei %s enthält keinen Abschnitt [settings]; alle Einstellungen "
                                   "wurden als 0 gelesen.")
                                    .c_str(),
                                Quoted(path).c_str());
    out = std::move(read.content);
    result.ok = true;
    return result;
}

SettingsFileResult SaveSettingsFile(const std::string& path, const SettingsFileContent& content)
{
    SettingsFileResult result;
    std::error_code ec;
    if (PathFromUtf8(path).filename().empty()) {
        result.error = Format(Tr("%s ist keine Datei.").c_str(), Quoted(path).c_str());
        return result;
    }
    // Through a symbolic link the file it points to is replaced, not the link.
    fs::path target = PathFromUtf8(path);
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec) target = resolved;
    }

    std::string existing;
    const fs::file_status st = fs::status(target, ec);
    const bool exists = !ec && fs::exists(st);
    if (exists && fs::is_directory(st)) {
        result.error = Format(Tr("%s ist keine Datei.").c_str(), Quoted(path).c_str());
        return result;
    }
    if (exists && fs::is_regular_file(st)) {
        // A rename would replace a read-only file without asking; the user
        // marked it so it stays as it is.
        if (IsReadOnly(target, st)) {
            result.error = Format(Tr("Die Datei %s ist schreibgeschützt.").c_str(), Quoted(path).c_str());
            return result;
        }
        // Its other sections and keys must survive, so a file we cannot
        // read completely is not overwritten either.
        if (!ReadCapped(target, existing, result.error)) return result;
    }

    // A device (/dev/stdout, /dev/full) gets the new file's bytes directly;
    // a regular file is replaced only once the new one is complete.
    std::string error;
    if (!WriteWholeFile(PathToUtf8(target), WriteSettingsText(existing, content), error)) {
        result.error = Format(Tr("Die Datei %s konnte nicht geschrieben werden: %s").c_str(), Quoted(path).c_str(),
                              error.c_str());
        return result;
    }
    // The Windows tool's 8-bit files hold what Windows-1252 knows; the rest
    // is written as '?', which the user should hear of.
    if (DecodeFileText(existing).encoding == FileEncoding::EightBit)
        if (const std::string lost = LostInCp1252(LegendValue(content.legend)); !lost.empty())
            result.warning = Format(Tr("Warnung: %s ist in Windows-1252 geschrieben, wie das Windows-Programm sie "
                                       "liest; in der Legende steht \"?\" für %s").c_str(),
                                    Quoted(path).c_str(), lost.c_str());
    result.ok = true;
    return result;
}

} // namespace vorlo
