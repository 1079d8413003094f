#include "cli/cli_context.h"
#include "common/translate.h"
#include "common/udev_rule.h"
#include "link/adapter_details.h"
#include "link/adapter_search.h"

#include <ostream>

namespace vorlo::cli {

namespace {
// One line per FTDI device the driver lists, accepted or not, so a user can
// see why an adapter is missing from the search.
void PrintDetails(CliContext& ctx, const AdapterSurvey& survey)
{
    using Outcome = AdapterDetail::Outcome;
    // The port ID is printed for listed devices only; elsewhere it is left out and, where opening
    // or reading failed, the driver's status is shown. The newline follows the switch, so the
    // cases must not add one.
    for (const auto& d : survey.details) {
        const char* chip = ChipTypeName(d.chipType);
        switch (d.outcome) {
        case Outcome::Listed:
            // The cast makes the argument fit %lu on platforms where the ID's type is not unsigned
            // long.
            ctx.out() << Format(Tr("Gerät %u: %s, port-ID %lu").c_str(), d.driverIndex, chip,
                                static_cast<unsigned long>(d.portId));
            break;
        case Outcome::ForeignChip:
            ctx.out() << Format(Tr("Gerät %u: %s, übergangen (nur FT232R und FT-X werden verwendet)").c_str(),
                                d.driverIndex, chip);
            break;
        case Outcome::Unopened:
            ctx.out() << Format(Tr("Gerät %u: %s, ließ sich nicht öffnen (Status %u): von einem anderen "
                                   "Programm belegt oder ohne Zugriffsrechte").c_str(),
                                d.driverIndex, chip, d.status);
            break;
        case Outcome::Unreadable:
            ctx.out() << Format(Tr("Gerät %u: %s, port-ID im Adapter-EEPROM nicht lesbar (Status %u)").c_str(),
                                d.driverIndex, chip, d.status);
            break;
        }
        ctx.out() << "\n";
    }
    // Prints the survey's own device count, not the number of lines above it.
    ctx.out() << Format(Tr("%d FTDI-Geräte am USB").c_str(), static_cast<int>(survey.devices)) << "\n";
}

// What a newcomer checks when the search comes back empty.
void PrintWhatToCheck(CliContext& ctx)
{
    // Cables, drivers and group rights mean nothing to simulated adapters.
    if (ctx.options().simulated) {
        ctx.err() << Tr("Kein nutzbarer Adapter gefunden. Zu prüfen:") << "\n"
                  << "  - " << Tr("Nennt das Szenario Adapter? vorlo --sim list --all zeigt jeden simulierten Adapter.")
                  << "\n";
        if (!ctx.options().simStatePath.empty())
            ctx.err() << "  - "
                      << Format(Tr("Arbeitet ein anderes Programm mit den simulierten Geräten in %s? Sie sind frei, "
                                   "sobald es endet; --sim-state wählt eine andere Datei.").c_str(),
                                ctx.options().simStatePath.c_str())
                      << "\n";
        return;
    }
    ctx.err() << Tr("Kein nutzbarer Adapter gefunden. Zu prüfen:") << "\n"
              << "  - " << Tr("Ist ein FTDI-Adapter (FT232R oder FT-X, USB-ID 0403:6001 oder 0403:6015) eingesteckt?")
              << "\n"
#ifdef _WIN32
              << "  - " << Tr("Ist FTDIs D2XX-Treiber (ftd2xx.dll) installiert?") << "\n"
#else
              << "  - "
              << Format(Tr("Ist die udev-Regel %s installiert und der Benutzer in der Gruppe plugdev "
                           "(danach neu anmelden)?").c_str(),
                        kUdevRuleFile)
              << "\n"
#endif
              << "  - " << Tr("Belegt ein anderes Programm den Adapter? vorlo list --all zeigt jedes FTDI-Gerät.")
              << "\n"
              << "  - " << Tr("Ohne Hardware ausprobieren: vorlo --sim list") << "\n";
}

// Every FTDI device the driver lists, usable or not, with why not.
nlohmann::ordered_json AdaptersJson(const AdapterSurvey& survey)
{
    using Outcome = AdapterDetail::Outcome;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& d : survey.details) {
        nlohmann::ordered_json a;
        // Null unless the device was listed, so a reader of the JSON cannot mistake a leftover
        // number for a usable ID.
        a["portId"] = d.outcome == Outcome::Listed ? nlohmann::ordered_json(d.portId) : nlohmann::ordered_json();
        a["chipType"] = ChipTypeName(d.chipType);
        a["usable"] = d.outcome == Outcome::Listed;
        // A usable device gets no reason. A foreign chip gets a reason without a status, because
        // it was passed over for its type and not for a driver error.
        switch (d.outcome) {
        case Outcome::Listed:
            break;
        case Outcome::ForeignChip:
            a["reason"] = "other-chip";
            break;
        case Outcome::Unopened:
            a["reason"] = "cannot-open";
            a["status"] = d.status;
            break;
        case Outcome::Unreadable:
            a["reason"] = "port-id-unreadable";
            a["status"] = d.status;
            break;
        }
        list.push_back(a);
    }
    return list;
}

} // namespace

int RunList(CliContext& ctx, const CommandArgs& args)
{
    const bool all = args.all;
    // The link environment belongs to the context. A null pointer ends the command before any
    // search, with no further message from here.
    LinkEnv* env = ctx.Link();
    if (env == nullptr) return kExitDeviceFailure;
    AdapterSurvey survey;
    // The search is run without an adapter limit, so the list is not cut short.
    SearchAdapters(env->driver, ctx.log(), &survey, kNoAdapterLimit);
    if (all) PrintDetails(ctx, survey);
    // Printed whenever no adapter is usable, including the empty bus that still ends in kExitOk.
    if (survey.adapters.empty()) PrintWhatToCheck(ctx);
    ctx.SetResult({{"adapters", AdaptersJson(survey)}});
    // An empty bus is an answer; devices that are there but unusable, or a
    // driver that cannot list them, are a failure to say so.
    if (survey.adapters.empty() && (survey.listStatus != ft::OK || survey.devices > 0)) {
        // A device that could not be opened takes precedence: with one foreign chip and one
        // unopened device the code is AdapterBusy. With foreign chips alone it is NoAdapter, and
        // if the driver's listing itself failed, Failed. One usable adapter is enough to skip this
        // branch, whatever happened to the others.
        return ctx.Fail(survey.unopened > 0 ? ErrorCode::AdapterBusy
                        : survey.adapters.empty() && survey.listStatus == ft::OK ? ErrorCode::NoAdapter
                                                                               : ErrorCode::Failed,
                        SurveyText(survey));
    }
    return kExitOk;
}

} // namespace vorlo::cli
