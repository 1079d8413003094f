#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vorlo {

// Every user-visible text passes through Tr() right before it is shown. The
// German texts are the message ids, so without a catalogue the German shows.
// xgettext extracts calls of Tr and TrNoop (see po/CMakeLists.txt).
std::string Tr(const char* msgid);

// Marks a text for extraction where it is stored first and translated later.
constexpr const char* TrNoop(const char* msgid) { return msgid; }

// Selects the catalogue language ("de", "en", ...). Looks for catalogues next
// to the executable (../share/locale), then in the installed prefix.
// The messages of the C library and libpq follow that language too (they
// are read through gettext with the same LANGUAGE) and arrive in UTF-8, as
// ours do, whatever character set the user's locale has.
void SetupTranslation(const char* argv0, const std::string& language);

// The language SetupTranslation selected last ("de" before it ran), for the
// libraries that pick their message language themselves (libusb).
const std::string& CurrentLanguage();

// The language asked for with "--lang X" or "--lang=X" among the arguments
// (the last one wins), else the one the environment asks for (see
// LanguageFromEnvironment). Front ends read it before anything else, so that
// even their usage errors speak that language.
std::string PeekLanguage(const std::vector<std::string>& args);

// Reads a variable of the environment; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// "en" when the environment asks for English, "de" otherwise. LANGUAGE is a
// list of preferences ("fr:en"): its first German or English entry decides.
// Else the message locale does, as the C library picks it (the first of
// LC_ALL, LC_MESSAGES, LANG that is set): "en_GB.UTF-8" is English, "C" or
// "fr_FR" are not, so they get the German texts.
std::string LanguageFromEnvironment(const EnvironmentLookup& lookup);
std::string LanguageFromEnvironment();

// True for the languages that have catalogues: "de" and "en".
bool IsKnownLanguage(const std::string& language);

// printf-style formatting of an already translated format text; the catalogues
// are checked by msgfmt --check-format, so a translation keeps the directives.
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace vorlo
