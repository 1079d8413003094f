#include "cli/unlisted_port.h"

#include "cli/cli_context.h"
#include "common/translate.h"
#include "link/adapter_search.h"

namespace vorlo::cli {

UnlistedPort DescribeUnlistedPort(std::uint32_t portId, const AdapterSurvey& survey)
{
    std::string ids;
    for (const auto& a : survey.adapters) ids += (ids.empty() ? "" : ", ") + std::to_string(a.portId);
    UnlistedPort r;
    r.message = Format(Tr("kein Adapter mit der Port-ID %lu; gefunden: %s").c_str(), static_cast<unsigned long>(portId),
                       ids.empty() ? "-" : ids.c_str());
    const bool everyDeviceRead = survey.listStatus == ft::OK && survey.unopened == 0 && survey.unreadable == 0;
    r.status = everyDeviceRead ? kExitUsage : kExitDeviceFailure;
    if (!everyDeviceRead) r.message += " (" + SurveyText(survey) + ")";
    return r;
}

} // namespace vorlo::cli
