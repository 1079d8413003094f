#include "common/translate.h"

#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <libintl.h>
#include <vector>

#ifndef VORLO_LOCALEDIR
#define VORLO_LOCALEDIR "/usr/local/share/locale"
#endif

namespace vorlo {

namespace {
constexpr const char* kDomain = "vorlo";

std::string ExecutableDir(const char* argv0)
{
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec && argv0 != nullptr) self = std::filesystem::absolute(argv0, ec);
    return self.parent_path().string();
}
} // namespace

std::string Tr(const char* msgid) { return dgettext(kDomain, msgid); }

void SetupTranslation(const char* argv0, const std::string& language)
{
    // gettext ignores LANGUAGE while the message locale is "C"; C.UTF-8 is
    // always present on glibc systems and keeps number formats untouched.
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    if (current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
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

std::string PeekLanguage(const std::vector<std::string>& args)
{
    std::string language = "de";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--lang" && i + 1 < args.size()) language = args[++i];
        else if (args[i].rfind("--lang=", 0) == 0) language = args[i].substr(7);
    }
    return language;
}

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
