/*
 * Turns the text of a recipe into sections and entries and gathers what is wrong with it, without
 * stopping at the first problem. ReadRecipeText walks the parsed lines once, checks them against
 * the sections and keys the caller passes in, and files accepted entries under the caller's
 * spelling, so that Find and Entries can look them up by exact comparison. Problems go to the
 * caller's RecipeProblems, which puts path and line into the message and orders them when Sorted
 * is called. The returned RecipeText can be incomplete, so look at the problems before relying on
 * it.
 */
#include "station/recipe_text.h"

#include "common/closest_word.h"
#include "common/text.h"
#include "common/translate.h"
#include "settings/ini_document.h"
#include "station/recipe.h"

#include <algorithm>
#include <climits>
#include <set>

namespace vorlo::station {

void RecipeProblems::Add(int line, const std::string& text, ErrorCode code)
{
    const std::string where = line > 0 ? Format(Tr("%s, Zeile %d").c_str(), path_.c_str(), line) : path_;
    found_.push_back({line, code, where + ": " + text});
}

std::vector<RecipeProblem> RecipeProblems::Sorted() const
{
    std::vector<Found> sorted = found_;
    const auto order = [](int line) { return line > 0 ? line : INT_MAX; };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Found& a, const Found& b) { return order(a.line) < order(b.line); });
    std::vector<RecipeProblem> problems;
    for (const auto& f : sorted) problems.push_back({f.code, f.message, f.line});
    return problems;
}

// The comparison is exact, so key must be in the known spelling. Of a key given twice the first
// entry is returned.
const RecipeLine* RecipeText::Find(const std::string& section, const std::string& key) const
{
    const auto* entries = Entries(section);
    if (entries == nullptr) return nullptr;
    for (const auto& l : *entries)
        if (l.key == key) return &l;
    return nullptr;
}

// Null means the section was not read; a section without entries gives an empty list. The pointer
// leads into the map of this object.
const std::vector<RecipeLine>* RecipeText::Entries(const std::string& section) const
{
    const auto it = sections.find(section);
    return it == sections.end() ? nullptr : &it->second;
}

std::string ClosestKnown(const std::string& word, const std::vector<std::string>& candidates)
{
    std::vector<std::string> lower;
    for (const auto& c : candidates) lower.push_back(AsciiLower(c));
    const auto closest = ClosestWord(AsciiLower(word), lower);
    if (!closest) return {};
    // lower runs parallel to candidates, so the position found there picks the word in its
    // original spelling.
    const auto at = std::find(lower.begin(), lower.end(), *closest) - lower.begin();
    return Format(Tr("; gemeint ist wohl \"%s\"").c_str(), candidates[static_cast<std::size_t>(at)].c_str());
}

RecipeText ReadRecipeText(std::string_view bytes, const std::vector<RecipeSection>& known, RecipeProblems& problems)
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
    const IniDocument document = IniDocument::Parse(bytes);

    std::vector<std::string> sectionNames;
    for (const auto& s : known) sectionNames.push_back(s.name);

    RecipeText text;
    const RecipeSection* section = nullptr;
    std::string sectionKey;
    bool unknownSection = false; // its keys are not looked at
    std::set<std::string> seen;
    using Kind = IniDocument::LineView::Kind;
    for (const auto& line : document.View()) {
        const std::string shown(line.text);
        switch (line.kind) {
        case Kind::Blank:
        case Kind::Comment: continue;
        case Kind::Other:
            if (!line.text.empty() && line.text.front() == '[')
                problems.Add(line.number, Format(Tr("erwartet [Abschnitt], erhalten \"%s\"").c_str(), shown.c_str()));
            else
                problems.Add(line.number, Format(Tr("erwartet Schlüssel=Wert, erhalten \"%s\"").c_str(), shown.c_str()));
            continue;
        case Kind::Section: {
            const std::string name(line.name);
            section = nullptr;
            std::string key;
            std::string title;
            for (const auto& s : known) {
                if (!s.titled && EqualsIgnoringCase(s.name, name)) {
                    section = &s;
                    key = s.name;
                } else if (s.titled && name.size() > s.name.size() + 1 &&
                           EqualsIgnoringCase(name.substr(0, s.name.size() + 1), s.name + " ")) {
                    title = std::string(Trimmed(std::string_view(name).substr(s.name.size() + 1)));
                    if (title.empty()) continue;
                    section = &s;
                    key = s.name + " " + title;
                }
            }
            unknownSection = section == nullptr;
            if (unknownSection) {
                // Only the first word is compared: "mesurement Ref1" is looked up as "mesurement",
                // since the title would only add distance.
                const std::string word = name.substr(0, name.find(' '));
                problems.Add(line.number, Format(Tr("unbekannter Abschnitt [%s]").c_str(), name.c_str()) +
                                              ClosestKnown(word, sectionNames));
            } else if (!seen.insert(AsciiLower(key)).second) {
                // seen holds lower-case names, so the titles Ref1 and REF1 collide. A repeated
                // untitled section goes on filling the first one's entries.
                problems.Add(line.number, Format(Tr("Abschnitt [%s] steht zweimal in der Datei").c_str(), key.c_str()));
                // A measurement's keys are not read into the first one's.
                unknownSection = section->titled;
            } else {
                // The lookup alone creates the map entry, so Has is true even for a section
                // without keys.
                text.sections[key];
                if (section->titled) text.titled.push_back({section->name, title, key, line.number});
            }
            sectionKey = key;
            continue;
        }
        case Kind::Entry: break;
        }
        // Has to come before the null check: an unknown section also leaves section null, and its
        // keys would be reported as standing before the first section.
        if (unknownSection) continue;
        if (section == nullptr) {
            problems.Add(line.number, Tr("Schlüssel vor dem ersten Abschnitt"));
            continue;
        }
        RecipeLine entry{line.number, std::string(line.name), line.value};
        auto& entries = text.sections[sectionKey];
        if (!section->freeKeys) {
            const auto k = std::find_if(section->keys.begin(), section->keys.end(),
                                        [&](const std::string& key) { return EqualsIgnoringCase(key, entry.key); });
            if (k == section->keys.end()) {
                problems.Add(line.number, Format(Tr("unbekannter Schlüssel \"%s\" in [%s]").c_str(), entry.key.c_str(),
                                                 sectionKey.c_str()) +
                                              ClosestKnown(entry.key, section->keys));
                continue;
            }
            entry.key = *k;
            // Checked before the push_back below, or the entry would find itself. The repeated
            // entry is still added, after the first.
            if (text.Find(sectionKey, entry.key) != nullptr)
                problems.Add(line.number, Format(Tr("Schlüssel \"%s\" steht zweimal in [%s]").c_str(),
                                                 entry.key.c_str(), sectionKey.c_str()));
        }
        entries.push_back(std::move(entry));
    }
    return text;
}

} // namespace vorlo::station
