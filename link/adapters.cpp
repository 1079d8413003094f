#include "link/adapters.h"

namespace vorlo {

FtStatus ReadPortId(FtdiDriver& driver, std::uint32_t index, std::uint32_t& portId)
{
    std::uint32_t type = 0;
    FtStatus st = driver.GetDeviceInfoDetail(index, type);
    if (st != ft::OK) return st;
    if (type != ft::DEVICE_232R && type != ft::DEVICE_X_SERIES) return ft::NOT_SUPPORTED;

    FtHandle h = 0;
    st = driver.Open(index, h);
    if (st != ft::OK) return st;

    std::uint16_t high = 0;
    std::uint16_t low = 0;
    st = driver.ReadEE(h, kPortIdWordHigh, high);
    if (st == ft::OK) st = driver.ReadEE(h, kPortIdWordLow, low);
    if (st == ft::OK) portId = PortIdFromWords(high, low);
    driver.Close(h);
    return st;
}

int EnumerateAdapters(FtdiDriver& driver, int maxCount, std::vector<AdapterEntry>& out)
{
    out.clear();
    std::uint32_t count = 0;
    if (driver.CreateDeviceInfoList(count) != ft::OK) count = 0;
    for (std::uint32_t i = 0; i < count && static_cast<int>(out.size()) < maxCount; ++i) {
        std::uint32_t portId = 0;
        if (ReadPortId(driver, i, portId) == ft::OK) out.push_back({portId, i});
    }
    return static_cast<int>(out.size());
}

} // namespace vorlo
