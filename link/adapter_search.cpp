#include "link/adapter_search.h"

#include "common/translate.h"

namespace vorlo {

std::vector<AdapterEntry> SearchAdapters(FtdiDriver& driver, LogSink& log)
{
    std::vector<AdapterEntry> adapters;
    const int n = EnumerateAdapters(driver, kSearchLimit, adapters);
    log.Line(Tr("------ Suche Ports ------"));
    log.Line(Format(Tr("%d Ports gefunden:").c_str(), n));
    int k = 1;
    for (const auto& a : adapters)
        log.Line(Format(Tr("%d. port-ID: %lu").c_str(), k++, static_cast<unsigned long>(a.portId)));
    log.Line(std::string(35, '-'));
    return adapters;
}

} // namespace vorlo
