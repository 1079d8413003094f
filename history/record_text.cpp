/*
 * Turns history records into text for people and programs: table rows, a detailed view, CSV and
 * JSON, and converts between UTC milliseconds and calendar dates. The output forms share the same
 * helpers, so a time reads the same in each of them. Table cells are first made visible, then
 * measured in terminal columns and padded; CSV fields are instead guarded and quoted, and JSON
 * keeps the values as they are. The date conversion rests on one pair of day-count functions that
 * undo each other. Nothing is kept between calls.
 */
#include "history/record_text.h"

#include "common/text.h"
#include "common/translate.h"
#include "protocol/frames.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

namespace vorlo::history {

namespace {

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms):
// no time-zone database and the same on Windows.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, so that the leap day is its last day and needs no special
    // case; January and February belong to the year before.
    y -= m <= 2;
    // Division rounds towards zero, so negative years are shifted first to round down.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here. 1970-01-01 is month 10 of 1969: (153 * 10 + 2) / 5 + 1 - 1 = 306, in
    // era 4 and year 369 of it, which makes 584388 + 135080 - 719468 = 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The steps of DaysFromCivil backwards: for z = 0 it finds era 4, year 369, day 306 and month 10
// from March, which is 1970-01-01.
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of
    // the 400 years, 146096, which would otherwise come out as year 400 instead of 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year they were taken from.
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

std::string OptionalNumber(const std::optional<std::uint32_t>& v) { return v ? std::to_string(*v) : "-"; }

std::string Firmware(const Record& r)
{
    return r.firmwareVersion ? VersionText(static_cast<std::uint8_t>(*r.firmwareVersion)) : "-";
}

std::string Verdict(const Record& r)
{
    if (r.ok) return Tr("OK");
    return r.errorCode.empty() ? Tr("Fehler") : Tr("Fehler") + " (" + r.errorCode + ")";
}

// Quotes only where a comma, quote or line break requires it, and doubles inner quotes: a"b
// becomes "a""b".
std::string CsvField(const std::string& v)
{
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string q = "\"";
    for (char c : v) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

} // namespace

// A spreadsheet may run a field that begins with one of these characters as a formula; the
// apostrophe makes it text. It goes in before the quoting, so =1,2 becomes "'=1,2". Whoever reads
// the CSV back finds the apostrophe in the value.
std::string CsvText(const std::string& v)
{
    if (!v.empty() && std::string("=+-@\t\r").find(v[0]) != std::string::npos) return CsvField("'" + v);
    return CsvField(v);
}

namespace {

// Control characters would move the cursor or ring; shown as \xNN.
std::string Visible(const std::string& v) { return ControlsEscaped(v); }

// Text that is too wide is not cut but pushes the rest of its row to the right. The comparison
// also keeps the unsigned subtraction from wrapping.
std::string Padded(const std::string& text, std::size_t width)
{
    const std::size_t shown = DisplayWidth(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

// Parses without exceptions; details that are no valid JSON come back as one JSON string, so a
// damaged record can still be shown.
nlohmann::ordered_json DetailsJson(const Record& r)
{
    auto d = nlohmann::ordered_json::parse(r.details, nullptr, false);
    return d.is_discarded() ? nlohmann::ordered_json(r.details) : d;
}

} // namespace

std::string UtcText(std::int64_t timeMs)
{
    std::int64_t days = timeMs / 86400000;
    std::int64_t rest = timeMs % 86400000;
    // Times before 1970 leave a negative rest. For -1 ms it becomes 86399999 on day -1, shown as
    // 1969-12-31 23:59:59.999Z.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    CivilFromDays(days, y, m, d);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03dZ", y, m, d, static_cast<int>(rest / 3600000),
                  static_cast<int>(rest / 60000 % 60), static_cast<int>(rest / 1000 % 60),
                  static_cast<int>(rest % 1000));
    return text;
}

// Takes a date, optionally with hours and minutes after 'T' or a space, and optionally seconds.
// Anything left over is refused, also a trailing 'Z' or fractions of a second.
std::optional<std::int64_t> ParseUtcDate(const std::string& text)
{
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    unsigned hh = 0;
    unsigned mm = 0;
    unsigned ss = 0;
    char sep = 0;
    int used = 0;
    // %n stores how far the scan got and is not counted in the result. Asking for 10 characters
    // refuses short forms such as 2024-1-5.
    if (std::sscanf(text.c_str(), "%4d-%2u-%2u%n", &y, &m, &d, &used) != 3 || used != 10) return std::nullopt;
    if (text.size() > 10) {
        int more = 0;
        const int n = std::sscanf(text.c_str() + 10, "%c%2u:%2u%n", &sep, &hh, &mm, &more);
        if (n != 3 || (sep != 'T' && sep != ' ')) return std::nullopt;
        std::size_t at = 10 + static_cast<std::size_t>(more);
        if (at < text.size()) {
            int sec = 0;
            if (std::sscanf(text.c_str() + at, ":%2u%n", &ss, &sec) != 1) return std::nullopt;
            at += static_cast<std::size_t>(sec);
        }
        if (at != text.size()) return std::nullopt;
    }
    // February has 29 here; the leap year test below refuses that day in other years.
    static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it serves as an index into kDays.
    if (y < 1970 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || hh > 23 || mm > 59 || ss > 59)
        return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m == 2 && d == 29 && !leap) return std::nullopt;
    // "1970-01-02 01:00" gives (1 * 86400 + 3600) * 1000 = 90000000.
    return (DaysFromCivil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss) * 1000;
}

// Counts terminal columns, not bytes: East Asian characters and emoji take two, combining marks
// and the zero-width space none. The two bytes C3 A9 decode to U+00E9 and count as one.
std::size_t DisplayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = b;
        std::size_t n = 1;
        if (b >= 0xF0) {
            n = 4;
            cp = b & 0x07;
        } else if (b >= 0xE0) {
            n = 3;
            cp = b & 0x0F;
        } else if (b >= 0xC0) {
            n = 2;
            cp = b & 0x1F;
        }
        // The second condition stops at the end of the text when a sequence is cut short.
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // Has to come before the two continue statements, or the loop would never get past such a
        // character.
        i += n;
        if (b >= 0x80 && b < 0xC0) continue; // a stray continuation byte
        if ((cp >= 0x0300 && cp <= 0x036F) || cp == 0x200B) continue;
        const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                          (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                          (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                          (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
                          (cp >= 0x20000 && cp <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

namespace {

// One width fewer than the table has columns: the result comes last and runs on unpadded. 24 is
// the length of a UtcText time with a four-digit year.
constexpr std::size_t kColumns[] = {6, 24, 12, 10, 7, 6, 14};

std::string TableLine(const std::vector<std::string>& cells)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += "  ";
        line += i < std::size(kColumns) ? Padded(cells[i], kColumns[i]) : cells[i];
    }
    return line;
}

} // namespace

std::string RecordTableHead()
{
    return TableLine({"ID", Tr("Zeit (UTC)"), Tr("Station"), Tr("Port"), Tr("Gerät"), "FW", Tr("Vorgang"),
                      Tr("Ergebnis")});
}

std::string HiddenSimulatedLine(std::size_t hidden)
{
    if (hidden == 1) return Tr("(1 Eintrag vom Simulator ausgeblendet; --include-simulated zeigt ihn)");
    return Format(Tr("(%zu Einträge vom Simulator ausgeblendet; --include-simulated zeigt sie)").c_str(), hidden);
}

std::string RecordTableLine(const Record& r)
{
    std::string verdict = Verdict(r);
    if (!r.ok && !r.message.empty()) verdict += ": " + r.message;
    if (r.simulated) verdict += " [" + Tr("simuliert") + "]";
    // Cells are escaped before TableLine measures them, because an escaped character is wider than
    // the original.
    return TableLine({std::to_string(r.id), UtcText(r.timeMs), Visible(r.station), OptionalNumber(r.portId),
                      OptionalNumber(r.hardwareId), Firmware(r), Visible(r.operation), Visible(verdict)});
}

std::vector<std::string> RecordTable(const std::vector<Record>& records)
{
    std::vector<std::string> lines = {RecordTableHead()};
    for (const auto& r : records) lines.push_back(RecordTableLine(r));
    return lines;
}

// The keys appear in the order they are set here. A number that was not identified is null, so it
// differs from a real 0.
nlohmann::ordered_json RecordJson(const Record& r)
{
    nlohmann::ordered_json j;
    j["id"] = r.id;
    j["uid"] = r.uid;
    j["time"] = UtcText(r.timeMs);
    j["timeMs"] = r.timeMs;
    j["station"] = r.station;
    j["user"] = r.user;
    j["program"] = r.program;
    j["version"] = r.version;
    j["portId"] = r.portId ? nlohmann::ordered_json(*r.portId) : nlohmann::ordered_json();
    j["hardwareId"] = r.hardwareId ? nlohmann::ordered_json(*r.hardwareId) : nlohmann::ordered_json();
    j["firmwareVersion"] = r.firmwareVersion ? nlohmann::ordered_json(*r.firmwareVersion) : nlohmann::ordered_json();
    j["operation"] = r.operation;
    j["ok"] = r.ok;
    j["errorCode"] = r.errorCode;
    j["message"] = r.message;
    j["simulated"] = r.simulated;
    j["details"] = DetailsJson(r);
    return j;
}

// Names and order must match the fields in RecordCsvLine; a change to one needs the same change in
// the other.
std::string RecordCsvHead()
{
    return "id,uid,time,station,user,program,version,portId,hardwareId,firmwareVersion,operation,ok,"
           "errorCode,message,simulated,details\r\n";
}

std::string RecordCsvLine(const Record& r)
{
    // Numbers skip CsvText, which would put an apostrophe before a minus sign. Those not
    // identified become empty fields.
    const std::string numbers[] = {std::to_string(r.id),
                                   r.portId ? std::to_string(*r.portId) : "",
                                   r.hardwareId ? std::to_string(*r.hardwareId) : "",
                                   r.firmwareVersion ? std::to_string(*r.firmwareVersion) : ""};
    const std::string fields[] = {numbers[0],
                                  CsvText(r.uid),
                                  UtcText(r.timeMs),
                                  CsvText(r.station),
                                  CsvText(r.user),
                                  CsvText(r.program),
                                  CsvText(r.version),
                                  numbers[1],
                                  numbers[2],
                                  numbers[3],
                                  CsvText(r.operation),
                                  r.ok ? "1" : "0",
                                  CsvText(r.errorCode),
                                  CsvText(r.message),
                                  r.simulated ? "1" : "0",
                                  CsvText(r.details)};
    std::string out;
    bool first = true;
    for (const auto& f : fields) {
        out += (first ? "" : ",") + f;
        first = false;
    }
    return out + "\r\n";
}

std::string RecordCsv(const std::vector<Record>& records)
{
    std::string out = RecordCsvHead();
    for (const auto& r : records) out += RecordCsvLine(r);
    return out;
}

// The detailed view of one record; the message gets a line of its own only when there is one.
std::vector<std::string> RecordLines(const Record& r)
{
    std::vector<std::string> lines = {
        "ID: " + std::to_string(r.id) + "  (" + r.uid + ")",
        Tr("Zeit (UTC)") + ": " + UtcText(r.timeMs),
        Tr("Station") + ": " + Visible(r.station) + "  " + Tr("Benutzer") + ": " + Visible(r.user),
        Tr("Programm") + ": " + r.program + " " + r.version + (r.simulated ? " [" + Tr("simuliert") + "]" : ""),
        Tr("Port") + ": " + OptionalNumber(r.portId) + "  " + Tr("Gerät") + ": " + OptionalNumber(r.hardwareId) +
            "  FW: " + Firmware(r),
        Tr("Vorgang") + ": " + Visible(r.operation),
        Tr("Ergebnis") + ": " + Verdict(r),
    };
    if (!r.message.empty()) lines.push_back(Tr("Meldung") + ": " + Visible(r.message));
    lines.push_back(Tr("Einzelheiten") + ":");
    const auto d = DetailsJson(r);
    // Only an object has keys to list one per line. Anything else, such as details that did not
    // parse, is printed whole as a single JSON value.
    if (d.is_object()) {
        for (const auto& [key, value] : d.items()) lines.push_back("  " + key + ": " + value.dump());
    } else {
        lines.push_back("  " + d.dump());
    }
    return lines;
}

} // namespace vorlo::history
