/*
 * Walks the driver's device list and reads each adapter's PortId from its EEPROM. A device passes
 * the details, chip type, open and EEPROM steps in that order, and the step where it stops decides
 * how the survey counts it.
 */
#include "link/adapters.h"

namespace vorlo {

namespace {
enum class ReadStep { Details, ChipType, Open, Eeprom };

FtStatus ReadPortIdAt(FtdiDriver& driver, std::uint32_t index, std::uint32_t& portId, ReadStep& step)
{
    // The step is stored before each attempt, so after an early return it names the one that
    // failed.
    step = ReadStep::Details;
    std::uint32_t type = 0;
    FtStatus st = driver.GetDeviceInfoDetail(index, type);
    if (st != ft::OK) return st;
    step = ReadStep::ChipType;
    if (type != ft::DEVICE_232R && type != ft::DEVICE_X_SERIES) return ft::NOT_SUPPORTED;

    step = ReadStep::Open;
    FtHandle h = 0;
    st = driver.Open(index, h);
    if (st != ft::OK) return st;
    step = ReadStep::Eeprom;

    std::uint16_t high = 0;
    std::uint16_t low = 0;
    st = driver.ReadEE(h, kPortIdWordHigh, high);
    if (st == ft::OK) st = driver.ReadEE(h, kPortIdWordLow, low);
    // Words 1 and 2 give 1 * 65536 + 2 = 65538. After a failed read portId keeps its old value,
    // and the handle is closed either way.
    if (st == ft::OK) portId = PortIdFromWords(high, low);
    driver.Close(h);
    return st;
}
} // namespace

FtStatus ReadPortId(FtdiDriver& driver, std::uint32_t index, std::uint32_t& portId)
{
    ReadStep step;
    return ReadPortIdAt(driver, index, portId, step);
}

AdapterSurvey SurveyAdapters(FtdiDriver& driver, int maxCount)
{
    AdapterSurvey s;
    std::uint32_t count = 0;
    s.listStatus = driver.CreateDeviceInfoList(count);
    if (s.listStatus != ft::OK) count = 0;
    s.devices = count;
    // The limit counts accepted adapters only; devices after the last accepted one get no details
    // entry.
    for (std::uint32_t i = 0; i < count && static_cast<int>(s.adapters.size()) < maxCount; ++i) {
        AdapterDetail d;
        d.driverIndex = i;
        if (driver.GetDeviceInfoDetail(i, d.chipType) != ft::OK) d.chipType = ft::DEVICE_UNKNOWN;
        ReadStep step;
        d.status = ReadPortIdAt(driver, i, d.portId, step);
        if (d.status == ft::OK) {
            d.outcome = AdapterDetail::Outcome::Listed;
            s.adapters.push_back({d.portId, i});
        } else if (step == ReadStep::ChipType) {
            d.outcome = AdapterDetail::Outcome::ForeignChip;
            ++s.foreignChips;
        } else if (step == ReadStep::Open) {
            d.outcome = AdapterDetail::Outcome::Unopened;
            ++s.unopened;
        } else {
            // The outcome keeps its default, Unreadable, for a failure at the details or EEPROM
            // step.
            ++s.unreadable;
        }
        s.details.push_back(d);
    }
    return s;
}

int EnumerateAdapters(FtdiDriver& driver, int maxCount, std::vector<AdapterEntry>& out)
{
    out = SurveyAdapters(driver, maxCount).adapters;
    return static_cast<int>(out.size());
}

} // namespace vorlo
