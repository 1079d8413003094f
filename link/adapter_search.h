#pragma once

#include "common/log_sink.h"
#include "link/adapters.h"

#include <string>
#include <vector>

namespace vorlo {

// The adapter search with its report lines: header, count, one line per
// adapter, dash line. Returns the accepted adapters in driver order.
// With survey, also why devices were left out.
// maxCount: the window lists at most kSearchLimit adapters.
std::vector<AdapterEntry> SearchAdapters(FtdiDriver& driver, LogSink& log, AdapterSurvey* survey = nullptr,
                                         int maxCount = kSearchLimit);

// What a survey found, for a caller that must say why no adapter can be used:
// nothing plugged in, the driver list failing, or devices that are there but
// busy, foreign or unreadable.
std::string SurveyText(const AdapterSurvey& survey);

} // namespace vorlo
