/*
 * Reads the calibration history from the device EEPROM and turns it into log lines. ClassifyDate
 * serves both halves: it tells the reader whether to fetch the tester cells, and the formatter
 * which date line to use. Unreadable cells stay empty optionals from the read to the text. The two
 * counts are read whatever the date looks like.
 */
#include "service/calibration_record.h"

#include "common/translate.h"
#include "protocol/frames.h"
#include "service/eeprom_access.h"

namespace vorlo {

namespace {

// A mark byte as text: the character of a Latin-1 byte in UTF-8; the byte 0
// (an empty edit at calibration time) shows as nothing rather than a NUL in
// the log.
std::string MarkCharacter(std::uint8_t b)
{
    if (b == 0) return {};
    if (b < 0x80) return std::string(1, static_cast<char>(b));
    // Two bytes cover 0x80 to 0xFF: 0xDC becomes 0xC3 0x9C.
    return {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
}

// The translated "Prüfer: %c%c%c" with the three marks put in its places.
std::string TesterLine(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    // The bytes 1, 2 and 3 hold the places of the marks, because %c yields one byte while a mark
    // may need none or two.
    std::string line = Format(Tr("Prüfer: %c%c%c").c_str(), 1, 2, 3);
    std::string out;
    for (char ch : line) {
        if (ch == 1) out += MarkCharacter(a);
        else if (ch == 2) out += MarkCharacter(b);
        else if (ch == 3) out += MarkCharacter(c);
        else out += ch;
    }
    return out;
}

} // namespace

RecordDate ClassifyDate(const CalibrationRecord& record)
{
    bool unreadable = false;
    for (const auto& cell : record.date) {
        if (!cell) unreadable = true;
        else if (*cell == 0xFF) return RecordDate::NotCalibrated;
    }
    return unreadable ? RecordDate::Unreadable : RecordDate::Stamped;
}

std::vector<std::string> CalibrationRecordLines(const CalibrationRecord& record)
{
    std::vector<std::string> lines;
    switch (ClassifyDate(record)) {
    case RecordDate::NotCalibrated:
        lines.push_back(Tr("Nicht kalibriert!"));
        break;
    case RecordDate::Unreadable:
        lines.push_back(Tr("keine Abgleichdaten..."));
        break;
    case RecordDate::Stamped: {
        // Stamped guarantees that all three date cells hold a value, so they can be dereferenced
        // here.
        lines.push_back(Format(Tr("Erstmalig kalibriert am %d.%02d.%02d").c_str(), *record.date[0],
                               *record.date[1], *record.date[2]));
        if (!record.testerRead) break;
        const auto& t = record.tester;
        if (t[0] && t[1] && t[2])
            lines.push_back(TesterLine(*t[0], *t[1], *t[2]));
        else
            lines.push_back(Tr("keine Abgleichdaten..."));
        break;
    }
    }
    // This tests whether the cell was read, not its number, so a count of 0 is shown too.
    if (record.calibrations) lines.push_back(Format(Tr("Kalibrierungen: %d").c_str(), *record.calibrations));
    if (record.updates) lines.push_back(Format(Tr("Update: %d").c_str(), *record.updates));
    return lines;
}

CalibrationRecord ReadCalibrationRecord(LinkEnv& env, FtHandle handle)
{
    env.log.Clear();
    CalibrationRecord r;
    const auto read = [&](std::uint8_t address) {
        return ReadEepromByte(env, handle, address, kRecordReadPauseMs);
    };
    // A braced list is evaluated from left to right, so the cells are read in the order day,
    // month, year.
    r.date = {read(EE_FIRST_CAL_DAY), read(EE_FIRST_CAL_MONTH), read(EE_FIRST_CAL_YEAR)};
    // Without a stamped date the three tester reads and their 750 ms of pauses are skipped.
    if (ClassifyDate(r) == RecordDate::Stamped) {
        r.tester = {read(EE_TESTER_1), read(EE_TESTER_2), read(EE_TESTER_3)};
        r.testerRead = true;
    }
    r.calibrations = read(EE_CAL_COUNT);
    r.updates = read(EE_UPDATE_COUNT);
    for (const auto& line : CalibrationRecordLines(r)) env.log.Line(line);
    return r;
}

} // namespace vorlo
