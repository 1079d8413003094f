/*
 * Words a checked settings file's problems and warnings for the error stream, and turns a refusal
 * into the command's failing status.
 */
#include "cli/settings_file_refusal.h"

#include <ostream>

namespace vorlo::cli {

int RefuseSettingsFile(CliContext& ctx, const CheckedSettingsFile& file, const std::string& prefix)
{
    // Starts at 1: the first problem is kept for Fail below.
    for (std::size_t i = 1; i < file.problems.size(); ++i)
        ctx.err() << "vorlo " << ctx.options().commandName << ": " << file.problems[i] << "\n";
    // front() on an empty list is undefined; the prefix then stands alone.
    const std::string reason = file.problems.empty() ? std::string() : file.problems.front();
    return ctx.Fail(file.unreadable ? ErrorCode::IoError : ErrorCode::BadFile, prefix + reason);
}

void SaySettingsFileWarnings(CliContext& ctx, const CheckedSettingsFile& file)
{
    for (const auto& line : file.warnings) ctx.err() << "vorlo " << ctx.options().commandName << ": " << line << "\n";
}

} // namespace vorlo::cli
