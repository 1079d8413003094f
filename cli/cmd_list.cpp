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
    SearchAdapters(env->driver, ctx.log());
    return kExitOk;
}

} // namespace vorlo::cli
