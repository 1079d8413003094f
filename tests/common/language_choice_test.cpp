/*
 * Checks how the interface language is picked, from environment variables and from the --lang
 * option. The environment is passed in as a lookup function, so the cases don't depend on the
 * variables of the machine running them.
 */
#include "common/translate.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vorlo {
namespace {

struct EnvironmentCase {
    std::map<std::string, std::string> variables;
    const char* expected;
};

TEST(LanguageChoice, environmentAsksForEnglishOrGetsGerman)
{
    // LANGUAGE is asked first and its entries are tried in order: "fr:en_GB:de" skips fr and gives
    // en. Otherwise the first non-empty one of LC_ALL, LC_MESSAGES and LANG decides alone, so
    // LC_ALL=fr_FR.UTF-8 gives de even with an English LANG.
    const std::vector<EnvironmentCase> cases = {
        {{}, "de"},
        {{{"LANG", "en_US.UTF-8"}}, "en"},
        {{{"LANG", "en"}}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LANG", "C.UTF-8"}}, "de"},
        {{{"LANG", "POSIX"}}, "de"},
        {{{"LANG", "fr_FR.UTF-8"}}, "de"},
        {{{"LANG", "eng"}}, "de"},
        {{{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "en"},
        {{{"LC_ALL", "de_AT.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, "de"},
        {{{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "de"},
        // An empty variable counts as unset.
        {{{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, "en"},
        {{{"LANGUAGE", "en"}, {"LANG", "de_DE.UTF-8"}}, "en"},
        {{{"LANGUAGE", "de"}, {"LC_ALL", "en_US.UTF-8"}}, "de"},
        {{{"LANGUAGE", "fr:en_GB:de"}, {"LANG", "de_DE.UTF-8"}}, "en"},
        {{{"LANGUAGE", "fr:de:en"}, {"LANG", "en_US.UTF-8"}}, "de"},
        {{{"LANGUAGE", "en@quot"}}, "en"},
        // A list without a language of ours leaves the choice to the locale.
        {{{"LANGUAGE", "fr:it"}, {"LANG", "en_US.UTF-8"}}, "en"},
        {{{"LANGUAGE", "::"}, {"LANG", "en_US"}}, "en"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& [name, value] : c.variables) shown += name + "=" + value + " ";
        // An unset variable is answered with nullptr and an empty one with "", so both forms get
        // exercised.
        const std::string chosen = LanguageFromEnvironment([&c](const char* name) -> const char* {
            const auto it = c.variables.find(name);
            return it == c.variables.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(chosen, c.expected) << shown;
    }
}

TEST(LanguageChoice, langOptionWinsOverEnvironment)
{
    EXPECT_EQ(PeekLanguage({"--lang", "de", "read"}), "de");
    // Given twice, the later --lang wins, in either spelling.
    EXPECT_EQ(PeekLanguage({"--lang=en", "read", "--lang", "de"}), "de");
    // Past "--" a word is a file name, whatever it looks like.
    EXPECT_EQ(PeekLanguage({"--lang", "en", "send", "--", "--lang=de"}), "en");
}

} // namespace
} // namespace vorlo
