#include "common/mo_catalogue.h"

#include "common/file_path.h"

#include <cstdint>
#include <cstdio>

namespace vorlo {

namespace {
constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;
constexpr std::size_t kHeaderBytes = 28;
// Far above any catalogue of this tool; a bigger file is no catalogue of ours.
constexpr std::size_t kMaxBytes = 16u << 20;

struct Reader {
    std::string_view bytes;
    bool swapped = false;

    bool Word(std::size_t at, std::uint32_t& out) const
    {
        if (at > bytes.size() || bytes.size() - at < 4) return false;
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
        out = swapped ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)) : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
        return true;
    }

    // Entry i of a string table: length and offset; the string must end in
    // a NUL inside the file.
    bool String(std::uint32_t table, std::uint32_t i, std::string_view& out) const
    {
        std::uint32_t length = 0;
        std::uint32_t offset = 0;
        const std::size_t at = static_cast<std::size_t>(table) + 8u * i;
        if (!Word(at, length) || !Word(at + 4, offset)) return false;
        if (offset > bytes.size() || bytes.size() - offset <= length) return false;
        if (bytes[offset + length] != '\0') return false;
        out = bytes.substr(offset, length);
        return true;
    }
};
} // namespace

bool MoCatalogue::Parse(std::string_view bytes)
{
    messages_.clear();
    Reader r{bytes};
    std::uint32_t magic = 0;
    if (bytes.size() < kHeaderBytes || !r.Word(0, magic)) return false;
    if (magic == kMagicSwapped) r.swapped = true;
    else if (magic != kMagic) return false;

    std::uint32_t revision = 0, count = 0, originals = 0, translations = 0;
    r.Word(4, revision);
    r.Word(8, count);
    r.Word(12, originals);
    r.Word(16, translations);
    if ((revision >> 16) > 1) return false; // a major revision we do not know
    if (count > bytes.size() / 16) return false;

    std::unordered_map<std::string, std::string> messages;
    messages.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view id;
        std::string_view text;
        if (!r.String(originals, i, id) || !r.String(translations, i, text)) return false;
        // The header (empty id), entries with a context (id holds \x04) and
        // empty translations are never looked up. A plural entry keys by its
        // singular id and offers its first form.
        if (id.empty() || text.empty() || id.find('\x04') != std::string_view::npos) continue;
        id = id.substr(0, id.find('\0'));
        text = text.substr(0, text.find('\0'));
        messages.emplace(std::string(id), std::string(text));
    }
    messages_ = std::move(messages);
    return true;
}

bool MoCatalogue::Load(const std::filesystem::path& file)
{
    messages_.clear();
    std::FILE* f = OpenFile(file, "rb");
    if (f == nullptr) return false;
    std::string bytes;
    char buf[8192];
    std::size_t n = 0;
    bool tooBig = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.append(buf, n);
        if (bytes.size() > kMaxBytes) {
            tooBig = true;
            break;
        }
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || tooBig) return false;
    return Parse(bytes);
}

const std::string* MoCatalogue::Find(std::string_view msgid) const
{
    const auto it = messages_.find(std::string(msgid));
    return it == messages_.end() ? nullptr : &it->second;
}

} // namespace vorlo
