#include "cli/cli_context.h"
#include "common/translate.h"
#include "link/adapter_details.h"
#include "link/adapter_search.h"

#include <ostream>

namespace vorlo::cli {

namespace {
// One line per FTDI device the driver lists, accepted or not, so a user can
// see why an adapter is missing from the search.
void PrintDetails(CliContext& ctx, FtdiDriver& driver)
{
    const auto details = ListAdapterDetails(driver);
    for (const auto& d : details) {
        const char* chip = ChipTypeName(d.chipType);
        if (d.status == ft::OK)
            ctx.out() << Format(Tr("Gerät %u: %s, port-ID %lu").c_str(), d.driverIndex, chip,
                                static_cast<unsigned long>(d.portId));
        else if (d.status == ft::NOT_SUPPORTED)
            ctx.out() << Format(Tr("Gerät %u: %s, übergangen (nur FT232R und FT-X werden verwendet)").c_str(),
                                d.driverIndex, chip);
        else if (d.status == ft::EEPROM_READ_FAILED)
            ctx.out() << Format(Tr("Gerät %u: %s, port-ID im Adapter-EEPROM nicht lesbar (Status %u)").c_str(),
                                d.driverIndex, chip, d.status);
        else
            ctx.out() << Format(Tr("Gerät %u: %s, ließ sich nicht öffnen (Status %u): von einem anderen "
                                   "Programm belegt oder ohne Zugriffsrechte").c_str(),
                                d.driverIndex, chip, d.status);
        ctx.out() << "\n";
    }
    ctx.out() << Format(Tr("%d FTDI-Geräte am USB").c_str(), static_cast<int>(details.size())) << "\n";
}
} // namespace

int RunList(CliContext& ctx, const std::vector<std::string>& args)
{
    bool all = false;
    for (const auto& a : args) {
        if (a == "--all") {
            all = true;
            continue;
        }
        ctx.err() << "vorlo list: " << Format(Tr("unerwartetes Argument \"%s\"").c_str(), a.c_str()) << "\n";
        return kExitUsage;
    }
    LinkEnv* env = ctx.Link();
    if (env == nullptr) return kExitDeviceFailure;
    if (all) PrintDetails(ctx, env->driver);
    SearchAdapters(env->driver, ctx.log());
    return kExitOk;
}

} // namespace vorlo::cli
