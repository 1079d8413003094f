#include "cli/cli_context.h"

#include "common/file_path.h"
#include "common/translate.h"
#include "frontend/driver_factory.h"
#include "link/adapters.h"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace vorlo::cli {

void StreamLog::Line(std::string_view text) { *out_ << text << '\n' << std::flush; }

CliContext::CliContext(GlobalOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err), log_(out)
{
}

CliContext::~CliContext()
{
    env_.reset();
    driver_.reset();
    trace_.reset();
    if (traceFile_) std::fclose(traceFile_);
}

LinkEnv* CliContext::Link()
{
    if (env_) return env_.get();
    clock_ = MakeClock(options_.virtualTime);
    DriverChoice choice;
    choice.simulated = options_.simulated;
    choice.scenarioPath = options_.scenarioPath;
    choice.diagnostics = [this](const std::string& line) { log_.Line(line); };
    auto made = MakeDriver(choice, *clock_);
    if (!made.driver) {
        err_ << "vorlo: " << made.error << "\n";
        return nullptr;
    }
    driver_ = std::move(made.driver);
    if (!options_.tracePath.empty()) {
        traceFile_ = OpenFile(options_.tracePath, "wb");
        if (traceFile_ == nullptr) {
            err_ << "vorlo: --trace: "
                 << Format(Tr("kann \"%s\" nicht schreiben: %s").c_str(), options_.tracePath.c_str(),
                           std::strerror(errno))
                 << "\n";
            return nullptr;
        }
        trace_ = std::make_unique<WireTrace>(*clock_, traceFile_);
    }
    env_ = std::make_unique<LinkEnv>(LinkEnv{*driver_, *clock_, log_, trace_.get(), {}});
    return env_.get();
}

std::optional<std::uint32_t> CliContext::ChoosePort()
{
    if (options_.portId) return options_.portId;
    LinkEnv* env = Link();
    if (env == nullptr) return std::nullopt;
    std::vector<AdapterEntry> adapters;
    if (EnumerateAdapters(env->driver, kSearchLimit, adapters) == 0) {
        err_ << "vorlo: " << Format(Tr("%d Ports gefunden:").c_str(), 0) << " "
             << Tr("kein Adapter angeschlossen") << "\n";
        return std::nullopt;
    }
    return adapters.front().portId;
}

} // namespace vorlo::cli
