#pragma once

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
void SetupTranslation(const char* argv0, const std::string& language);

// The language asked for with "--lang X" or "--lang=X" among the arguments
// (the last one wins), "de" when none is. Front ends read it before anything
// else, so that even their usage errors speak that language.
std::string PeekLanguage(const std::vector<std::string>& args);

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
