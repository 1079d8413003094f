/*
 * Sorts the words of a command that takes one file and an optional --yes, in either order. A
 * second file, an empty word, another option or a missing file prints a message and returns false.
 */
#include "cli/command_args.h"

#include "common/translate.h"

#include <ostream>

namespace vorlo::cli {

bool ParseFileAndYes(CliContext& ctx, const char* command, const std::vector<std::string>& args, std::string& path,
                     bool& yes)
{
    path.clear();
    yes = false;
    for (const auto& a : args) {
        if (a == "--yes" || a == "-y") yes = true;
        else if (path.empty() && !a.empty() && a[0] != '-') path = a;
        else {
            ctx.err() << "vorlo " << command << ": " << Format(Tr("unerwartetes Argument \"%s\"").c_str(), a.c_str())
                      << "\n";
            return false;
        }
    }
    if (path.empty()) {
        ctx.err() << "vorlo " << command << ": " << Tr("Datei fehlt") << "\n";
        return false;
    }
    return true;
}

} // namespace vorlo::cli
