/*
 * Composes the message and exit status for a port ID that the adapter search did not find.
 */
#include "cli/unlisted_port.h"

#include "cli/cli_context.h"
#include "common/translate.h"
#include "link/adapter_search.h"

#include <algorithm>
#include <vector>

namespace vorlo::cli {

UnlistedPort DescribeUnlistedPort(std::uint32_t portId, const AdapterSurvey& survey)
{
    // Two adapters may carry the same PortId; each is named once.
    std::vector<std::uint32_t> listed;
    std::string ids;
    for (const auto& a : survey.adapters) {
        if (std::find(listed.begin(), listed.end(), a.portId) != listed.end()) continue;
        listed.push_back(a.portId);
        // Adapters 5, 5 and 7 give "5, 7".
        ids += (ids.empty() ? "" : ", ") + std::to_string(a.portId);
    }
    UnlistedPort r;
    // The cast matches %lu, as uint32_t need not be unsigned long.
    r.message = Format(Tr("kein Adapter mit der Port-ID %lu; gefunden: %s").c_str(), static_cast<unsigned long>(portId),
                       ids.empty() ? "-" : ids.c_str());
    // A failed listing or a single unopened or unreadable device makes this false, which changes
    // the status and adds the survey's text in parentheses.
    const bool everyDeviceRead = survey.listStatus == ft::OK && survey.unopened == 0 && survey.unreadable == 0;
    r.status = everyDeviceRead ? kExitUsage : kExitDeviceFailure;
    if (!everyDeviceRead) r.message += " (" + SurveyText(survey) + ")";
    return r;
}

} // namespace vorlo::cli
