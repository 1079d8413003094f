// libFuzzer target for the INI codec and the settings file reader and writer.
// Besides "no crash, no sanitizer report" it checks what must hold for any
// input: the codec gives back the bytes it read, a save reads back as the
// block that was saved, a second save changes nothing, and normalising is
// idempotent.

#include "settings/ini_document.h"
#include "settings/settings_block.h"
#include "settings/settings_file.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void Check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "ini_reader_fuzz: %s\n", what);
    std::abort();
}

bool IsUtf8(const std::string& s)
{
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlo;
    // The file reader refuses anything larger before it gets here.
    if (size > kMaxSettingsFileBytes) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const IniDocument doc = IniDocument::Parse(bytes);
    Check(doc.Serialize() == bytes, "parse then serialize changed the bytes");
    for (const char* key : {"Off", "DynTime", "Legend"})
        if (const auto v = doc.Get("settings", key)) (void)ParseIniInteger(*v);

    const SettingsTextRead read = ReadSettingsText(bytes);
    Check(IsUtf8(read.content.legend), "loaded legend is not UTF-8");
    if (!read.sectionFound) Check(read.content.block == SettingsBlock{}, "no section but non-zero block");

    SettingsFileContent content = read.content;
    if (size >= content.block.size()) std::memcpy(content.block.data(), data, content.block.size());
    const std::string saved = WriteSettingsText(bytes, content);
    const SettingsTextRead again = ReadSettingsText(saved);
    Check(again.sectionFound, "saved file has no settings section");
    Check(again.content.block == content.block, "saved block does not read back");
    Check(WriteSettingsText(saved, content) == saved, "second save changed the file");

    const SettingsBlock normal = NormalizeSettings(content.block);
    Check(NormalizeSettings(normal) == normal, "normalising is not idempotent");
    const EditorValues v = DecodeSettings(content.block);
    Check(v.on <= v.off - 2 && v.on >= 0 && v.off >= 2 && v.off <= 199, "levels out of range");
    return 0;
}
