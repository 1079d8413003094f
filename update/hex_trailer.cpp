#include "update/hex_trailer.h"

#include "common/file_path.h"
#include "common/translate.h"
#include "update/intel_hex.h"

#include <cctype>

namespace vorlo {

HexTrailer FindHexTrailer(std::FILE* stream)
{
    HexTrailer trailer;
    const long start = std::ftell(stream);
    // The loader itself says where it stops; with no buffers it stores nothing.
    if (ReadIntelHex(stream, 0, nullptr, nullptr) != 0 || std::feof(stream)) return trailer;
    const long end = std::ftell(stream);
    char text[kHexLineChars + 1];
    // A line longer than the reader's buffer comes in pieces; it is one line.
    bool blank = true;
    for (int n; (n = ReadHexLine(stream, text, static_cast<int>(sizeof text))) > 0;) {
        for (int i = 0; i < n; ++i)
            if (!std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '\0') blank = false;
        if (text[n - 1] != '\n') continue;
        if (!blank) ++trailer.unreadLines;
        blank = true;
    }
    if (!blank) ++trailer.unreadLines;
    if (!trailer.Any() || start < 0 || end < 0 || std::fseek(stream, start, SEEK_SET) != 0) return trailer;
    // Every line the loader read was a record, short enough to be read whole.
    while (std::ftell(stream) < end && ReadHexLine(stream, text, static_cast<int>(sizeof text)) > 0) ++trailer.endLine;
    return trailer;
}

HexTrailer FindHexTrailer(const std::string& path)
{
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) return {};
    const HexTrailer trailer = FindHexTrailer(file);
    std::fclose(file);
    return trailer;
}

std::string HexTrailerText(const std::string& path, const HexTrailer& trailer)
{
    if (!trailer.Any()) return {};
    if (trailer.unreadLines == 1)
        return Format(Tr("%s: 1 Zeile nach dem Ende-Satz (Zeile %d) wurde nicht gelesen").c_str(), path.c_str(),
                      trailer.endLine);
    return Format(Tr("%s: %d Zeilen nach dem Ende-Satz (Zeile %d) wurden nicht gelesen").c_str(), path.c_str(),
                  trailer.unreadLines, trailer.endLine);
}

} // namespace vorlo
