#pragma once

#include <cstdio>
#include <string>

namespace vorlo {

// What a HEX file holds after its end record. The loader stops there, as the
// format and the device's own tools do; two files run together, or an
// editor's leftovers, would otherwise flash the first part alone without a
// word. Blank lines do not count.
struct HexTrailer {
    int endLine = 0;     // the end record's line, counting from 1, when anything follows it
    int unreadLines = 0; // lines after it that hold anything
    bool Any() const { return unreadLines > 0; }
};

// Reads stream from where it stands (the start of the file); nothing for a
// file the loader refuses.
HexTrailer FindHexTrailer(std::FILE* stream);
HexTrailer FindHexTrailer(const std::string& path);

// "%s: 3 Zeilen nach dem Ende-Satz (Zeile 12) wurden nicht gelesen", or ""
// when nothing follows the end record.
std::string HexTrailerText(const std::string& path, const HexTrailer& trailer);

} // namespace vorlo
