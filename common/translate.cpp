#include "common/translate.h"

#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <algorithm>
#include <vector>

#ifdef _WIN32
// No gettext in the C runtime here: the catalogues are read by our own
// reader, from the same .mo files.
#include "common/file_path.h"
#include "common/mo_catalogue.h"
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <langinfo.h>
#include <libintl.h>
#endif

#ifndef VORLO_LOCALEDIR
#define VORLO_LOCALEDIR "/usr/local/share/locale"
#endif

namespace vorlo {

namespace {
constexpr const char* kDomain = "vorlo";

// What SetupTranslation chose last.
std::string& ChosenLanguage()
{
    static std::string language = "de";
    return language;
}

// gettext is steered through LANGUAGE, so the user's own value is kept from
// before the first time we set it: a later choice from the environment reads
// what the user said, not what we said.
struct UserLanguage {
    bool saved = false;
    std::optional<std::string> value;
};
UserLanguage& SavedUserLanguage()
{
    static UserLanguage saved;
    return saved;
}
} // namespace

#ifdef _WIN32

namespace {
// Set up once before any thread starts and only read afterwards.
MoCatalogue& Catalogue()
{
    static MoCatalogue catalogue;
    return catalogue;
}

std::filesystem::path ExecutableDir()
{
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return std::filesystem::path(buf).parent_path();
}
} // namespace

std::string Tr(const char* msgid)
{
    const std::string* text = Catalogue().Find(msgid);
    return text != nullptr ? *text : std::string(msgid);
}

void SetupTranslation(const char*, const std::string& language)
{
    // Beside the program (the unpacked ZIP), then bin/../share/locale (the
    // build tree). No catalogue: the German message ids show.
    const std::filesystem::path dir = ExecutableDir();
    const std::filesystem::path file = std::filesystem::path("LC_MESSAGES") / (std::string(kDomain) + ".mo");
    const std::filesystem::path lang = PathFromUtf8(language);
    ChosenLanguage() = language;
    for (const auto& base : {dir / "locale", dir / ".." / "share" / "locale"})
        if (Catalogue().Load(base / lang / file)) return;
}

#else

namespace {
std::string ExecutableDir(const char* argv0)
{
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec && argv0 != nullptr) self = std::filesystem::absolute(argv0, ec);
    return self.parent_path().string();
}
} // namespace

std::string Tr(const char* msgid) { return dgettext(kDomain, msgid); }

namespace {
bool IsUtf8Codeset(const char* codeset)
{
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The C library's and libpq's messages come through gettext too, converted
// into the character set of LC_CTYPE: in the "C" locale (which a program has
// until it asks for another) that is ASCII, and every umlaut turns into "?".
// Our own texts are UTF-8 whatever the locale, so theirs must be as well:
// the user's character type where it is UTF-8, else C.UTF-8.
void TakeUtf8CharacterType()
{
    if (std::setlocale(LC_CTYPE, "") != nullptr && IsUtf8Codeset(nl_langinfo(CODESET))) return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}
} // namespace

void SetupTranslation(const char* argv0, const std::string& language)
{
    ChosenLanguage() = language;
    TakeUtf8CharacterType();
    // gettext ignores LANGUAGE while the message locale is "C"; C.UTF-8 is
    // always present on glibc systems and keeps number formats untouched.
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    if (current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    UserLanguage& user = SavedUserLanguage();
    if (!user.saved) {
        if (const char* v = std::getenv("LANGUAGE")) user.value = v;
        user.saved = true;
    }
    setenv("LANGUAGE", language.c_str(), 1);

    std::filesystem::path local = std::filesystem::path(ExecutableDir(argv0)) / ".." / "share" / "locale";
    std::error_code ec;
    const bool haveLocal =
        std::filesystem::exists(local / language / "LC_MESSAGES" / "vorlo.mo", ec);
    bindtextdomain(kDomain, haveLocal ? local.lexically_normal().c_str() : VORLO_LOCALEDIR);
    bind_textdomain_codeset(kDomain, "UTF-8");
    // Re-selecting the domain makes gettext drop translations it has cached.
    textdomain(kDomain);
}

#endif

std::string PeekLanguage(const std::vector<std::string>& args)
{
    std::optional<std::string> language;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") break;
        if (args[i] == "--lang" && i + 1 < args.size()) language = args[++i];
        else if (args[i].rfind("--lang=", 0) == 0) language = args[i].substr(7);
    }
    return language ? *language : LanguageFromEnvironment();
}

namespace {
// "en", "en_GB.UTF-8", "en@quot" -> "en"; "de_AT" -> "de"; "C", "fr" -> "".
std::string LanguageOfLocale(const std::string& locale)
{
    const std::string code = locale.substr(0, locale.find_first_of("_.@"));
    return IsKnownLanguage(code) ? code : std::string();
}
} // namespace

std::string LanguageFromEnvironment(const EnvironmentLookup& lookup)
{
    const auto get = [&lookup](const char* name) {
        const char* value = lookup(name);
        return std::string(value != nullptr ? value : "");
    };
    // A list of preferences: the first language we have wins.
    const std::string preferred = get("LANGUAGE");
    for (std::size_t at = 0; at < preferred.size();) {
        const std::size_t end = std::min(preferred.find(':', at), preferred.size());
        const std::string language = LanguageOfLocale(preferred.substr(at, end - at));
        if (!language.empty()) return language;
        at = end + 1;
    }
    // The message locale, as the C library finds it: the first one set.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string locale = get(name);
        if (locale.empty()) continue;
        return LanguageOfLocale(locale) == "en" ? "en" : "de";
    }
    return "de";
}

std::string LanguageFromEnvironment()
{
    return LanguageFromEnvironment([](const char* name) -> const char* {
        const UserLanguage& user = SavedUserLanguage();
        if (user.saved && std::strcmp(name, "LANGUAGE") == 0) return user.value ? user.value->c_str() : nullptr;
        return std::getenv(name);
    });
}

const std::string& CurrentLanguage() { return ChosenLanguage(); }

bool IsKnownLanguage(const std::string& language) { return language == "de" || language == "en"; }

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

} // namespace vorlo
