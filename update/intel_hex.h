#pragma once

#include "update/image_buffer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vorlo {

// The longest line the reader takes at once; the rest of a longer line is
// read as the next line (and then fails for want of its ':').
constexpr int kHexLineChars = 199;

// Reads Intel HEX records from stream (opened by the caller, never closed
// here) into the first of count buffers whose range holds each data record.
// 0 when the file ended normally (end record, or end of file right after a
// record), -1 at the first bad record; then one text is appended to errors
// when given, and *errorLine (when given) holds the number of the line read
// last, counting from 1. What earlier records stored stays. A UTF-8
// byte-order mark at the start is read past; what follows the end record is
// not read (see hex_trailer.h).
int ReadIntelHex(std::FILE* stream, int count, ImageBuffer* buffers, std::vector<std::string>* errors,
                 int* errorLine = nullptr);

// One line as the reader sees it: at most size - 1 characters up to and
// including the line break, a CR LF pair read as one line break (text mode on
// every platform). Returns the number of characters stored, 0 at the end of
// the file; buffer is always terminated.
int ReadHexLine(std::FILE* stream, char* buffer, int size);

} // namespace vorlo
