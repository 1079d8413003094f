/*
 * Runs one adapter survey and words its result, either as report lines for a log or as a one-line
 * summary of why devices cannot be used.
 */
#include "link/adapter_search.h"

#include "common/translate.h"

namespace vorlo {

std::vector<AdapterEntry> SearchAdapters(FtdiDriver& driver, LogSink& log, AdapterSurvey* survey, int maxCount)
{
    AdapterSurvey found = SurveyAdapters(driver, maxCount);
    std::vector<AdapterEntry> adapters = found.adapters;
    // The entries were copied out first, because the move leaves found without a defined content.
    if (survey) *survey = std::move(found);
    const int n = static_cast<int>(adapters.size());
    log.Line(Tr("------ Suche Ports ------"));
    log.Line(Format(Tr("%d Ports gefunden:").c_str(), n));
    int k = 1;
    for (const auto& a : adapters)
        log.Line(Format(Tr("%d. port-ID: %lu").c_str(), k++, static_cast<unsigned long>(a.portId)));
    log.Line(std::string(35, '-'));
    return adapters;
}

std::string SurveyText(const AdapterSurvey& s)
{
    // A failed list also leaves devices at 0, so testing the count first would report "nothing
    // connected" for a driver failure.
    if (s.listStatus != ft::OK)
        return Format(Tr("Geräteliste des Treibers nicht verfügbar: FT_CreateDeviceInfoList meldete Status %lu").c_str(),
                      static_cast<unsigned long>(s.listStatus));
    if (s.devices == 0) return Tr("kein Adapter angeschlossen");
    std::string text = Format(Tr("nutzbare Adapter: %d von %lu FTDI-Gerät(en)").c_str(),
                              static_cast<int>(s.adapters.size()), static_cast<unsigned long>(s.devices));
    // Only counts above 0 are added, so with three devices, one of them busy, the line gains just
    // the "cannot be opened" part.
    if (s.unopened > 0)
        text += "; " + Format(Tr("nicht zu öffnen: %d (von einem anderen Programm belegt?)").c_str(), s.unopened);
    if (s.foreignChips > 0) text += "; " + Format(Tr("anderer Chiptyp: %d").c_str(), s.foreignChips);
    if (s.unreadable > 0) text += "; " + Format(Tr("port-ID nicht lesbar: %d").c_str(), s.unreadable);
    return text;
}

} // namespace vorlo
