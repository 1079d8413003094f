#include "update/intel_hex.h"

#include "common/translate.h"

#include <cstdint>
#include <cstring>

namespace vorlo {

namespace {

constexpr int kLineBuffer = kHexLineChars + 1;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte from the two characters at line[pos], line[pos + 1]; -1 unless
// both are hexadecimal digits.
int HexByte(const char* line, int pos)
{
    const int hi = HexDigit(line[pos]);
    const int lo = HexDigit(line[pos + 1]);
    return (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
}

void Store(ImageBuffer* buffers, int count, std::uint32_t address, const std::uint8_t* data, int n)
{
    // An empty data record stores nothing, so it moves no written range.
    if (n == 0) return;
    for (int b = 0; b < count; ++b) {
        ImageBuffer& buf = buffers[b];
        const std::uint32_t a = address & buf.AddressMask;
        if (a < buf.First || a > buf.Last) continue;
        // A record running past the end of its buffer is dropped whole, so no
        // part of it lands in this buffer or the next.
        const std::uint64_t end = static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(n) - 1;
        if (end > buf.Last) return;
        const std::size_t offset = a - buf.First;
        if (offset + static_cast<std::size_t>(n) > buf.Bytes.size()) return; // no bytes to hold it
        std::memcpy(buf.Bytes.data() + offset, data, static_cast<std::size_t>(n));
        if (a < buf.LowestWritten) buf.LowestWritten = a;
        if (end > buf.HighestWritten) buf.HighestWritten = static_cast<std::uint32_t>(end);
        return;
    }
}

} // namespace

int ReadHexLine(std::FILE* stream, char* buffer, int size)
{
    int n = 0;
    buffer[0] = '\0';
    while (n < size - 1) {
        int c = std::fgetc(stream);
        if (c == EOF) break;
        if (c == '\r') {
            const int next = std::fgetc(stream);
            if (next == '\n') c = '\n';
            else if (next != EOF) std::ungetc(next, stream);
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return n;
}

int ReadIntelHex(std::FILE* stream, int count, ImageBuffer* buffers, std::vector<std::string>* errors,
                 int* errorLine)
{
    std::uint32_t upperWord = 0;
    bool endRecord = false;
    int lineNumber = 0;
    char line[kLineBuffer];
    std::uint8_t record[256 + 5];

    const auto fail = [&](const std::string& text) {
        if (errors) errors->push_back(text);
        if (errorLine) *errorLine = lineNumber;
        return -1;
    };

    // Editors on Windows like to start a UTF-8 file with a byte-order mark;
    // it is no part of the first record. Anything else that starts with its
    // first byte fails as the first line would have.
    if (const int c = std::fgetc(stream); c == 0xEF) {
        if (std::fgetc(stream) != 0xBB || std::fgetc(stream) != 0xBF) {
            lineNumber = 1;
            return fail(Tr("hex2bin error: bad record format"));
        }
    } else if (c != EOF) {
        std::ungetc(c, stream);
    } else {
        // An empty file is no HEX file: the first line, empty, fails below.
        std::clearerr(stream);
    }

    for (;;) {
        // A read error leaves the next line empty, which fails below.
        if (endRecord || std::feof(stream)) return 0;
        ReadHexLine(stream, line, kLineBuffer);
        ++lineNumber;
        // Like the C string it is, a line ends at its first NUL.
        const int length = static_cast<int>(std::strlen(line));

        if (line[0] != ':') return fail(Tr("hex2bin error: bad record format"));
        if (length < 11) return fail(Tr("hex2bin error: record length too short"));
        const int n = HexByte(line, 1);
        if (n < 0) return fail(Tr("hex2bin error: bad record format"));
        if (length < 2 * n + 11) return fail(Tr("hex2bin error: record length too short"));
        // Every field must be hexadecimal before the checksum may vouch for it.
        for (int k = 0; k <= n + 4; ++k) {
            const int v = HexByte(line, 1 + 2 * k);
            if (v < 0) return fail(Tr("hex2bin error: bad record format"));
            record[k] = static_cast<std::uint8_t>(v);
        }
        unsigned sum = 0;
        for (int k = 0; k <= n + 3; ++k) sum += record[k];
        if (static_cast<std::uint8_t>(0x100 - (sum & 0xFF)) != record[n + 4])
            return fail(Tr("hex2bin error: crc checksum error"));

        const std::uint8_t type = record[3];
        const std::uint8_t* data = record + 4;
        switch (type) {
        case 0x00: {
            const std::uint32_t address = upperWord * 65536u + (static_cast<std::uint32_t>(record[1]) << 8) + record[2];
            Store(buffers, count, address, data, n);
            break;
        }
        case 0x01:
            endRecord = true;
            break;
        case 0x02:
            return fail(Tr("hex2bin error: extended segment address record not supported"));
        case 0x03:
        case 0x05:
            break;
        case 0x04:
            // Only the two data bytes count, but they must be there.
            if (n < 2) return fail(Tr("hex2bin error: bad record format"));
            upperWord = static_cast<std::uint32_t>(data[0]) * 256u + data[1];
            break;
        default:
            return fail(Format(Tr("hex2bin error: unknown record type %d").c_str(), static_cast<int>(type)));
        }
    }
}

} // namespace vorlo
