#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {

// A small INI codec that edits a file the way the Windows profile functions
// do, but without losing what it does not understand: every line is kept
// byte for byte (comments, blank lines, foreign sections and keys, junk),
// and only the values we set are rewritten. Section and key names compare
// case-insensitively (ASCII), as Windows does. Only the first section of a
// name counts, and in it only the first key of a name, again as on Windows.
//
// The codec works on bytes; character encodings are the caller's business.
class IniDocument {
public:
    // Never fails: any byte sequence is some INI document (possibly one
    // without a single section). Serialize() gives the same bytes back.
    static IniDocument Parse(std::string_view text);

    // The trimmed value, with one pair of matching surrounding quotes (" or ')
    // removed as GetPrivateProfileString does; empty when the key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    bool HasSection(std::string_view section) const;

    // A key that stands more than once in the (first) section: the first
    // counts, the later ones are never read. Lines count from 1.
    struct RepeatedKey {
        std::string name; // as the first line spells it
        int firstLine = 0;
        int repeatLine = 0; // its next occurrence
    };
    // Each such key once, in the order of their first lines.
    std::vector<RepeatedKey> RepeatedKeys(std::string_view section) const;

    // Replaces the value in place (the key keeps its spelling) or appends
    // "key=value" after the last entry of the section; a missing section is
    // appended at the end. The value is written as given: the caller keeps
    // line breaks out of it.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    std::string Serialize() const;

    // Every line as read, numbered from 1, for a reader that checks a file
    // and names the line of each problem. Names and text are views into the
    // document (valid while it lives); values are unquoted as Get gives them.
    struct LineView {
        enum class Kind { Blank, Comment, Section, Entry, Other };
        int number = 0;
        Kind kind = Kind::Other;
        std::string_view text; // trimmed
        std::string_view name; // of the section or the key
        std::string value;     // of an entry
    };
    std::vector<LineView> View() const;

private:
    enum class Kind : unsigned char { Other, Comment, Section, Entry };
    enum class Eol : unsigned char { None, Lf, CrLf };
    // Kept small: a file of nothing but line breaks makes one per byte.
    // Names and values are cut from the text when asked for.
    struct Line {
        std::string text; // without the line break
        Kind kind = Kind::Other;
        Eol eol = Eol::None;
    };

    static Kind Classify(std::string_view text);
    static std::string_view NameOf(const Line& line);
    static std::string_view ValueOf(const Line& line);
    // Index of the first header of that section, or npos.
    size_t FindSection(std::string_view section) const;
    // One past the last line that belongs to the section starting at header.
    size_t SectionEnd(size_t header) const;
    Eol NewLineBreak() const;

    std::vector<Line> lines_;
};

bool IniNamesEqual(std::string_view a, std::string_view b);

// Reads an integer value the way the settings files have always been read:
// decimal, or hexadecimal with "0x" or "$", optionally signed. Anything else
// (empty, trailing junk, out of range) is not an integer and gives nullopt.
// Decimal must fit a signed 32-bit number; hexadecimal may use all 32 bits
// (so 0xFFFFFFFF reads as -1). Beyond that the value is refused rather than
// wrapped: a number that large is not one this tool ever wrote.
std::optional<long long> ParseIniInteger(std::string_view text);

} // namespace vorlo
