#include "cli/cli_context.h"
#include "common/translate.h"
#include "link/adapter_search.h"

#include <ostream>

namespace vorlo::cli {

int RunList(CliContext& ctx, const std::vector<std::string>& args)
{
    if (!args.empty()) {
        ctx.err() << "vorlo list: " << Format(Tr("unerwartetes Argument \"%s\"").c_str(), args[0].c_str())
                  << "\n";
        return kExitUsage;
    }
    LinkEnv* env = ctx.Link();
    if (env == nullptr) return kExitDeviceFailure;
    AdapterSurvey survey;
    SearchAdapters(env->driver, ctx.log(), &survey);
    // An empty bus is an answer; devices that are there but unusable, or a
    // driver that cannot list them, are a failure to say so.
    if (survey.adapters.empty() && (survey.listStatus != ft::OK || survey.devices > 0)) {
        ctx.err() << "vorlo list: " << SurveyText(survey) << "\n";
        return kExitDeviceFailure;
    }
    return kExitOk;
}

} // namespace vorlo::cli
