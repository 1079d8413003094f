#pragma once

#include "common/error_code.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo::station {

struct RecipeProblem;

// The problems found in one recipe file, each with the file's name and the
// line it is on; told in the order of the file's lines, so the first one
// named is the first a reader meets.
class RecipeProblems {
public:
    explicit RecipeProblems(std::string path) : path_(std::move(path)) {}
    // line 0: the file as a whole (a section that is missing, ...).
    void Add(int line, const std::string& text, ErrorCode code = ErrorCode::BadFile);
    bool Empty() const { return found_.empty(); }
    // By line; the file's own problems after those of a line.
    std::vector<RecipeProblem> Sorted() const;

private:
    struct Found {
        int line = 0;
        ErrorCode code = ErrorCode::BadFile;
        std::string message;
    };
    std::string path_;
    std::vector<Found> found_;
};

// What a recipe may say: its sections and their keys, as the documentation
// spells them. A section with free keys takes any key ([slots]: a port ID
// each).
struct RecipeSection {
    std::string name;
    std::vector<std::string> keys;
    bool freeKeys = false;
    // Given once per title, "[measurement Ref1]": the name, a space and a
    // title of the recipe's own.
    bool titled = false;
};

struct RecipeLine {
    int number = 0;
    std::string key; // as the documentation spells it (free keys as written)
    std::string value;
};

// A recipe's INI text as it was read: its sections by their documented
// names, each with its entries in the file's order.
struct RecipeText {
    // A titled section under "name title".
    std::map<std::string, std::vector<RecipeLine>> sections;
    struct Titled {
        std::string name;  // as the documentation spells it
        std::string title; // as written
        std::string key;   // of sections
        int line = 0;
    };
    // In the file's order.
    std::vector<Titled> titled;
    bool Has(const std::string& section) const { return sections.count(section) > 0; }
    const RecipeLine* Find(const std::string& section, const std::string& key) const;
    const std::vector<RecipeLine>* Entries(const std::string& section) const;
};

// Reads the text through the project's INI reader (a ';' or '#' starts a
// comment only at the start of a line, as Windows reads INI files). A
// section or key the recipe does not know, one given twice, a key before
// the first section and a line that is neither are problems, with the
// closest known word where there is one. A UTF-8 byte-order mark is read
// past.
RecipeText ReadRecipeText(std::string_view bytes, const std::vector<RecipeSection>& known, RecipeProblems& problems);

// "; gemeint ist wohl \"...\"" for the known word closest to word, or empty.
std::string ClosestKnown(const std::string& word, const std::vector<std::string>& candidates);

} // namespace vorlo::station
