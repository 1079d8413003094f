#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorlo {

// A compiled GNU gettext catalogue (.mo), read whole into memory. Used where
// the C library has no gettext (Windows); it reads the very files msgfmt
// writes for glibc. Only singular messages without context are looked up,
// which is all the tool's texts are.
class MoCatalogue {
public:
    // Parses the bytes of a .mo file. False (and an empty catalogue) for
    // anything that is no well-formed catalogue: a bad magic number, tables
    // or strings outside the file.
    bool Parse(std::string_view bytes);
    bool Load(const std::filesystem::path& file);

    // The translation, or null when the catalogue has none (untranslated
    // entries count as none, as with gettext).
    const std::string* Find(std::string_view msgid) const;
    std::size_t size() const { return messages_.size(); }
    const std::unordered_map<std::string, std::string>& Messages() const { return messages_; }

private:
    std::unordered_map<std::string, std::string> messages_;
};

} // namespace vorlo
