#pragma once

#include "common/log_sink.h"
#include "link/adapters.h"

#include <vector>

namespace vorlo {

// The adapter search with its report lines: header, count, one line per
// adapter, dash line. Returns the accepted adapters in driver order.
std::vector<AdapterEntry> SearchAdapters(FtdiDriver& driver, LogSink& log);

} // namespace vorlo
