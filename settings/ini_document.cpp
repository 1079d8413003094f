/*
 * Holds INI text as a list of lines, each with its kind and its line break, and cuts names and
 * values out of the text on demand. Parse splits and classifies the lines; lookups and edits find
 * their section through FindSection and SectionEnd, so they agree on which one counts. Serialize
 * joins the lines again. No index is kept beside the lines, so an edit has nothing else to bring
 * up to date.
 */
#include "settings/ini_document.h"

#include "common/text.h"

#include <algorithm>

namespace vorlo {

namespace {

std::string_view Trim(std::string_view s) { return Trimmed(s); }

// Gives -1 for a character that is no hexadecimal digit; the caller checks the result against its
// base.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One pair of matching surrounding quotes removed, as GetPrivateProfileString
// does.
std::string_view Unquoted(std::string_view v)
{
    // The length check leaves a lone quote character alone. Only the outer pair goes, so ""x""
    // becomes "x" with its inner quotes.
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        v = v.substr(1, v.size() - 2);
    return v;
}

} // namespace

bool IniNamesEqual(std::string_view a, std::string_view b)
{
    return EqualsIgnoringCase(a, b);
}

IniDocument IniDocument::Parse(std::string_view text)
{
    IniDocument doc;
    size_t pos = 0;
    // Text that ends in a line break makes no extra empty line. "a\r\nb" gives a with CrLf and b
    // with None, which lets Serialize restore the missing final break.
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        Line line;
        std::string_view body;
        if (nl == std::string_view::npos) {
            body = text.substr(pos);
            pos = text.size();
        } else {
            body = text.substr(pos, nl - pos);
            pos = nl + 1;
            line.eol = Eol::Lf;
            // A carriage return belongs to the break only right before the line feed; elsewhere it
            // stays in the text and is written back with it.
            if (!body.empty() && body.back() == '\r') {
                body.remove_suffix(1);
                line.eol = Eol::CrLf;
            }
        }
        line.text.assign(body);
        line.kind = Classify(body);
        doc.lines_.push_back(std::move(line));
    }
    return doc;
}

IniDocument::Kind IniDocument::Classify(std::string_view text)
{
    const std::string_view t = Trim(text);
    if (t.empty()) return Kind::Other;
    if (t.front() == ';' || t.front() == '#') return Kind::Comment;
    // The last "]" closes the name, as the Windows profile reader takes it.
    if (t.front() == '[' && t.rfind(']') != std::string_view::npos) return Kind::Section;
    // The first "=" splits, so "a=b=c" is key a with value "b=c". "=5" has no name and falls to
    // Other.
    const size_t eq = t.find('=');
    if (eq != std::string_view::npos && !Trim(t.substr(0, eq)).empty()) return Kind::Entry;
    return Kind::Other;
}

std::string_view IniDocument::NameOf(const Line& line)
{
    // Relies on Classify having seen the same trimmed text, so the "]" or "=" searched for is
    // there. For "[abc]" the last "]" is at 4, and 3 characters are taken from 1. The view points
    // into the line's text and must not be used once that changes.
    const std::string_view t = Trim(line.text);
    if (line.kind == Kind::Section) return Trim(t.substr(1, t.rfind(']') - 1));
    if (line.kind == Kind::Entry) return Trim(t.substr(0, t.find('=')));
    return {};
}

std::string_view IniDocument::ValueOf(const Line& line)
{
    // For Entry lines only: without an "=" the position would wrap to 0 and give the whole line.
    const std::string_view t = Trim(line.text);
    return Trim(t.substr(t.find('=') + 1));
}

size_t IniDocument::FindSection(std::string_view section) const
{
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && IniNamesEqual(NameOf(lines_[i]), section)) return i;
    return std::string::npos;
}

size_t IniDocument::SectionEnd(size_t header) const
{
    // For the last section this is the number of lines, so callers can use it as a loop bound.
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section) ++i;
    return i;
}

bool IniDocument::HasSection(std::string_view section) const
{
    return FindSection(section) != std::string::npos;
}

std::vector<IniDocument::RepeatedKey> IniDocument::RepeatedKeys(std::string_view section) const
{
    std::vector<RepeatedKey> repeated;
    const size_t header = FindSection(section);
    if (header == std::string::npos) return repeated;
    const size_t end = SectionEnd(header);
    std::vector<size_t> seen; // the first line of each name
    for (size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind != Kind::Entry) continue;
        const std::string_view name = NameOf(lines_[i]);
        const auto first = std::find_if(seen.begin(), seen.end(),
                                        [&](size_t at) { return IniNamesEqual(NameOf(lines_[at]), name); });
        if (first == seen.end()) {
            seen.push_back(i);
            continue;
        }
        const auto said = std::find_if(repeated.begin(), repeated.end(),
                                       [&](const RepeatedKey& r) { return IniNamesEqual(r.name, name); });
        if (said == repeated.end())
            repeated.push_back({std::string(NameOf(lines_[*first])), static_cast<int>(*first + 1), static_cast<int>(i + 1)});
    }
    // Keys are found in the order of their repeats. For lines a, b, b, a the key b is found first,
    // and sorting puts a back in front.
    std::sort(repeated.begin(), repeated.end(),
              [](const RepeatedKey& a, const RepeatedKey& b) { return a.firstLine < b.firstLine; });
    return repeated;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const
{
    const size_t header = FindSection(section);
    if (header == std::string::npos) return std::nullopt;
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind != Kind::Entry || !IniNamesEqual(NameOf(lines_[i]), key)) continue;
        // "key=" gives an empty string, which is not the same as the nullopt of a missing key.
        return std::string(Unquoted(ValueOf(lines_[i])));
    }
    return std::nullopt;
}

std::vector<IniDocument::LineView> IniDocument::View() const
{
    std::vector<LineView> view;
    view.reserve(lines_.size());
    int number = 0;
    for (const Line& l : lines_) {
        LineView v;
        v.number = ++number;
        // View into the document's own line, so a later Set can make it invalid.
        v.text = Trim(l.text);
        switch (l.kind) {
        case Kind::Comment: v.kind = LineView::Kind::Comment; break;
        case Kind::Section: v.kind = LineView::Kind::Section; break;
        case Kind::Entry: v.kind = LineView::Kind::Entry; break;
        // The document keeps blank lines and junk under one kind; they are told apart only here.
        case Kind::Other: v.kind = v.text.empty() ? LineView::Kind::Blank : LineView::Kind::Other; break;
        }
        v.name = NameOf(l);
        if (l.kind == Kind::Entry) v.value = std::string(Unquoted(ValueOf(l)));
        view.push_back(std::move(v));
    }
    return view;
}

IniDocument::Eol IniDocument::NewLineBreak() const
{
    // The first break found decides for all added lines, also in a file that mixes both kinds.
    for (const Line& l : lines_)
        if (l.eol != Eol::None) return l.eol;
    // A file we start ourselves is meant to be read by the Windows tool too.
    return Eol::CrLf;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    const Eol eol = NewLineBreak();
    std::string entry;
    entry.reserve(key.size() + 1 + value.size());

    size_t header = FindSection(section);
    if (header != std::string::npos) {
        const size_t end = SectionEnd(header);
        // Starts at the header, so a section without entries gets the new one directly below it.
        // Comments and blank lines after the last entry stay behind the inserted line.
        size_t last = header;
        for (size_t i = header + 1; i < end; ++i) {
            if (lines_[i].kind != Kind::Entry) continue;
            if (IniNamesEqual(NameOf(lines_[i]), key)) {
                // The key keeps the spelling the file already gives it.
                entry.append(NameOf(lines_[i])).append("=").append(value);
                // The name is a view into this text, so the new entry is built in full before the
                // text is replaced. Spaces around the key and old quotes go: "  a = '1'" set to 2
                // becomes "a=2".
                lines_[i].text = std::move(entry);
                return;
            }
            last = i;
        }
        // A last line without a break needs one now, or the new entry would run on in the same
        // line.
        if (lines_[last].eol == Eol::None) lines_[last].eol = eol;
        entry.append(key).append("=").append(value);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1),
                      Line{std::move(entry), Kind::Entry, eol});
        return;
    }

    if (!lines_.empty()) {
        if (lines_.back().eol == Eol::None) lines_.back().eol = eol;
        // One blank line sets the new section apart, unless the file already ends in one.
        if (!Trim(lines_.back().text).empty()) lines_.push_back(Line{{}, Kind::Other, eol});
    }
    lines_.push_back(Line{"[" + std::string(section) + "]", Kind::Section, eol});
    entry.append(key).append("=").append(value);
    lines_.push_back(Line{std::move(entry), Kind::Entry, eol});
}

std::string IniDocument::Serialize() const
{
    // Two bytes a line is the longest break, so the reserved size is enough.
    size_t size = 0;
    for (const Line& l : lines_) size += l.text.size() + 2;
    std::string out;
    out.reserve(size);
    for (const Line& l : lines_) {
        out += l.text;
        if (l.eol == Eol::CrLf) out += "\r\n";
        else if (l.eol == Eol::Lf) out += '\n';
    }
    return out;
}

std::optional<long long> ParseIniInteger(std::string_view text)
{
    // The sign is taken before the base prefix, so "-$10" is -16 while "$-10" is refused at its
    // "-".
    std::string_view t = Trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t.front() == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    // Also catches a bare sign or prefix, such as "-" or "0x".
    if (t.empty()) return std::nullopt;

    // The negative decimal limit is one higher, so "-2147483648" is read and "2147483648" is
    // refused.
    const long long limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
    long long magnitude = 0;
    for (char c : t) {
        const int d = HexDigit(c);
        // In decimal this also refuses the letters a to f, which HexDigit gives as 10 to 15.
        if (d < 0 || d >= base) return std::nullopt;
        magnitude = magnitude * base + d;
        // Checked after each digit, so magnitude is at most 0xFFFFFFFF before the next step and
        // cannot overflow a long long, however long the text is.
        if (magnitude > limit) return std::nullopt;
    }
    // Hexadecimal spells the 32-bit pattern, so $FFFFFFFF is -1 as in the
    // Windows tool; the callers only keep the low bits anyway.
    long long value = magnitude;
    // 0x7FFFFFFF stays as it is and 0x80000000 becomes -2147483648. The sign is applied after this
    // step, so "-$FFFFFFFF" gives 1.
    if (base == 16 && value > 0x7FFFFFFFLL) value -= 0x100000000LL;
    return negative ? -value : value;
}

} // namespace vorlo
