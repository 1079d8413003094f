#include "cli/eeprom_dump_file.h"

#include "common/translate.h"
#include "service/eeprom_access.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace vorlo::cli {

namespace {

constexpr const char* kHeader = "# Vorlo EEPROM ";

// A whole unsigned decimal number, nothing else; false when it is more than limit.
bool Decimal(const std::string& text, unsigned long limit, unsigned long& value)
{
    // The empty test is needed because all_of is true for no characters. Checking for digits first
    // keeps out the signs and leading blanks that strtoul would accept.
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return value <= limit;
}

// "Adr:N -> 0xHH (D)" or "Adr:N -> ??...".
bool ParseCell(const std::string& line, int& address, std::optional<std::uint8_t>& value)
{
    const std::string prefix = "Adr:";
    const std::string arrow = " -> ";
    const auto at = line.find(arrow);
    if (line.rfind(prefix, 0) != 0 || at == std::string::npos) return false;
    unsigned long a = 0;
    // The length can't go below zero: "Adr:" holds no blank, so an arrow found after it starts at
    // index 4 or later. An empty number is refused by Decimal.
    if (!Decimal(line.substr(prefix.size(), at - prefix.size()), 255, a)) return false;
    address = static_cast<int>(a);
    const std::string rest = line.substr(at + arrow.size());
    // What follows the question marks is ignored, since the writer puts a translated remark there
    // and a dump must load in any language.
    if (rest.rfind("??", 0) == 0) {
        value.reset();
        return true;
    }
    unsigned hex = 0;
    unsigned long dec = 0;
    char open = 0, close = 0;
    // The shortest valid rest is "0x05 (5)" with 8 characters, so the fixed indexes up to 5 used
    // below exist.
    if (rest.size() < 8 || rest.rfind("0x", 0) != 0 || rest[4] != ' ') return false;
    if (!std::isxdigit(static_cast<unsigned char>(rest[2])) || !std::isxdigit(static_cast<unsigned char>(rest[3])))
        return false;
    hex = static_cast<unsigned>(std::strtoul(rest.substr(2, 2).c_str(), nullptr, 16));
    open = rest[5];
    close = rest.back();
    // For "0x1F (31)" the size is 9, so two characters from index 6 give "31", which must equal
    // 0x1F. A line edited in only one of its two numbers, such as "0x1F (30)", is refused.
    if (open != '(' || close != ')' || !Decimal(rest.substr(6, rest.size() - 7), 255, dec) || dec != hex)
        return false;
    value = static_cast<std::uint8_t>(hex);
    return true;
}

bool ParseHeader(const std::string& line, EepromDump& dump)
{
    if (line.rfind(kHeader, 0) != 0) return false;
    // Reading by words makes the double blanks of the header irrelevant. The date is taken as one
    // word and not checked further; a sixth word fails the line.
    std::istringstream words(line.substr(std::string(kHeader).size()));
    std::string portWord, port, hardwareWord, hardware, extra;
    if (!(words >> dump.date >> portWord >> port >> hardwareWord >> hardware) || (words >> extra)) return false;
    unsigned long p = 0, h = 0;
    if (portWord != "PortId" || hardwareWord != "HardwareId" || !Decimal(port, 0xFFFFFFFFUL, p) ||
        !Decimal(hardware, 0xFFFF, h))
        return false;
    dump.portId = static_cast<std::uint32_t>(p);
    dump.hardwareId = static_cast<std::uint16_t>(h);
    return true;
}

// A line quoted in a message: a binary file given by mistake must not put
// control bytes on the terminal or invalid text into a JSON document.
std::string Quotable(const std::string& line)
{
    std::string text = line.substr(0, 80);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return text;
}

} // namespace

std::string FormatEepromDump(const EepromDump& dump)
{
    std::ostringstream text;
    // The date must contain no blank, or ParseHeader would read its second part as the word
    // PortId.
    text << kHeader << dump.date << "  PortId " << dump.portId << "  HardwareId " << dump.hardwareId << "\n";
    for (int a = 0; a < 256; ++a) {
        const auto& v = dump.cells[static_cast<std::size_t>(a)];
        // Unreadable cells get a line as well, because the parser demands all 256 addresses.
        if (v) text << EepromListingLine(a, *v) << "\n";
        else text << Format("Adr:%d -> ?? ", a) << Tr("(keine gültige Antwort)") << "\n";
    }
    return text.str();
}

bool ParseEepromDump(const std::string& text, EepromDump& dump, std::string& error)
{
    // Clears what the caller had in dump. After a failure it may be partly filled and must not be
    // used.
    dump = EepromDump{};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Kept apart from the cells because an unreadable cell is empty there even though its line was
    // present.
    std::array<bool, 256> seen{};
    while (std::getline(in, line)) {
        ++number;
        // Accepts files saved with CRLF line ends, where getline leaves the CR in place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1) {
            if (!ParseHeader(line, dump)) {
                error = Format(Tr("Zeile 1: erwartet \"# Vorlo EEPROM DATUM  PortId N  HardwareId N\", erhalten \"%s\"").c_str(),
                               Quotable(line).c_str());
                return false;
            }
            continue;
        }
        // Blank lines are skipped but still counted, so line numbers in messages match the file.
        if (line.empty()) continue;
        int address = 0;
        std::optional<std::uint8_t> value;
        if (!ParseCell(line, address, value)) {
            error = Format(Tr("Zeile %d: erwartet \"Adr:N -> 0xHH (D)\", erhalten \"%s\"").c_str(), number,
                           Quotable(line).c_str());
            return false;
        }
        if (seen[static_cast<std::size_t>(address)]) {
            error = Format(Tr("Zeile %d: Adresse %d steht zum zweiten Mal da").c_str(), number, address);
            return false;
        }
        seen[static_cast<std::size_t>(address)] = true;
        dump.cells[static_cast<std::size_t>(address)] = value;
    }
    if (number == 0) {
        error = Tr("die Datei ist leer");
        return false;
    }
    std::vector<int> missing;
    for (int a = 0; a < 256; ++a)
        if (!seen[static_cast<std::size_t>(a)]) missing.push_back(a);
    if (!missing.empty()) {
        error = Format(Tr("Adressen fehlen: %s").c_str(), AddressRanges(missing).c_str());
        return false;
    }
    return true;
}

std::string AddressRanges(const std::vector<int>& addresses)
{
    // Works on a sorted copy without duplicates, since a repeated address would break a run of
    // neighbours.
    std::vector<int> sorted = addresses;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string out;
    // Each pass stretches j to the end of a run and then continues behind it: 3, 4, 5, 9 gives
    // "3-5, 9". A single address is written without a dash, and an empty list gives an empty
    // string.
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(sorted[i]);
        if (j > i) out += "-" + std::to_string(sorted[j]);
        i = j + 1;
    }
    return out;
}

std::string UnreadableRanges(const std::vector<EepromCell>& cells)
{
    // Collects the cells without a value; the result is empty when all of them were read.
    std::vector<int> addresses;
    for (const auto& c : cells)
        if (!c.value) addresses.push_back(c.address);
    return AddressRanges(addresses);
}

} // namespace vorlo::cli
