#include "cli/cli_main.h"

#include "cli/cli_context.h"
#include "cli/multi_port.h"
#include "cli/settings_output.h"
#include "common/translate.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace vorlo::cli {

namespace {

void PrintUsage(std::ostream& out)
{
    out << Tr("Aufruf: vorlo [--sim[=SZENARIO.json]] [--virtual-time] [--trace DATEI] [--port ID|all ...] "
              "[--lang de|en] [--sim-state DATEI] [--json] BEFEHL [ARGUMENTE]")
        << "\n\n"
        << Tr("Befehle:") << "\n";
    for (const auto& c : Commands()) out << "  " << c.usage << "\n      " << Tr(c.summary) << "\n";
    out << "\n" << Tr("Jeder Befehl zeigt mit --help seine Hilfe.") << "\n";
}

bool ParsePortId(const std::string& text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFULL) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

// Commands that talk to one device, and so run on each of several adapters.
bool IsDeviceCommand(const Command& c)
{
    const std::string name = c.name;
    return name != "list" && name != "settings" && name != "image";
}

} // namespace

int Main(int argc, char** argv) { return Main(argc, argv, std::cout, std::cerr); }

int Main(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    GlobalOptions opts;
    opts.language = PeekLanguage(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (!IsKnownLanguage(opts.language)) {
        SetupTranslation(argc > 0 ? argv[0] : nullptr, "de");
        err << "vorlo: --lang: "
            << Format(Tr("erwartet de oder en, erhalten \"%s\"").c_str(), opts.language.c_str()) << "\n";
        return kExitUsage;
    }
    SetupTranslation(argc > 0 ? argv[0] : nullptr, opts.language);

    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.empty() || a[0] != '-') break;
        if (a == "--help" || a == "-h") {
            PrintUsage(out);
            return kExitOk;
        } else if (a == "--sim") {
            opts.simulated = true;
        } else if (a.rfind("--sim=", 0) == 0) {
            opts.simulated = true;
            opts.scenarioPath = a.substr(6);
        } else if (a == "--virtual-time") {
            opts.virtualTime = true;
        } else if (a == "--trace" || a == "--port" || a == "--lang" || a == "--sim-state") {
            if (i + 1 >= argc) {
                err << "vorlo: " << Format(Tr("%s braucht einen Wert").c_str(), a.c_str()) << "\n";
                return kExitUsage;
            }
            const std::string v = argv[++i];
            if (a == "--trace") opts.tracePath = v;
            else if (a == "--sim-state") opts.simStatePath = v;
            else if (a == "--port" && v == "all") {
                opts.allPorts = true;
            } else if (a == "--port") {
                std::uint32_t id = 0;
                if (!ParsePortId(v, id)) {
                    err << "vorlo: --port: "
                        << Format(Tr("erwartet eine Port-ID 0 bis 4294967295, erhalten \"%s\"").c_str(),
                                  v.c_str())
                        << "\n";
                    return kExitUsage;
                }
                if (!opts.portId) opts.portId = id;
                opts.ports.push_back(id);
            }
        } else if (a == "--json") {
            opts.json = true;
        } else if (a.rfind("--lang=", 0) == 0) {
            // taken above
        } else {
            err << "vorlo: " << Format(Tr("unbekannte Option \"%s\"").c_str(), a.c_str()) << "\n";
            PrintUsage(err);
            return kExitUsage;
        }
    }
    if (opts.virtualTime && !opts.simulated) {
        // Real hardware needs its pauses and time-outs in real time.
        err << "vorlo: " << Tr("--virtual-time gilt nur zusammen mit --sim.") << "\n";
        return kExitUsage;
    }
    if (!opts.simStatePath.empty() && !opts.simulated) {
        err << "vorlo: " << Tr("--sim-state gilt nur zusammen mit --sim.") << "\n";
        return kExitUsage;
    }
    if (i >= argc) {
        err << "vorlo: " << Tr("kein Befehl angegeben") << "\n";
        PrintUsage(err);
        return kExitUsage;
    }
    const std::string name = argv[i++];
    std::vector<std::string> args;
    // --json belongs to every command: taken here, wherever it stands
    // before a "--".
    bool optionsEnded = false;
    for (int k = i; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--") optionsEnded = true;
        if (!optionsEnded && a == "--json") opts.json = true;
        else args.push_back(a);
    }
    // watch streams one JSON object per tick as it goes, not one document
    // at the end.
    if (name == "watch" && opts.json) {
        opts.json = false;
        args.push_back("--json");
    }
    for (const auto& c : Commands()) {
        if (name != c.name) continue;
        for (const auto& a : args) {
            if (a == "--help" || a == "-h") {
                out << Tr("Aufruf:") << " vorlo " << c.usage << "\n" << Tr(c.summary) << "\n";
                return kExitOk;
            }
        }
        if (IsDeviceCommand(c) && (opts.allPorts || opts.ports.size() > 1))
            return RunOnPorts(opts, c, args, out, err);
        int status = kExitOk;
        {
            CliContext ctx(opts, out, err);
            status = c.run(ctx, args);
            if (ctx.Json()) out << DumpJson(ctx.JsonDocument(status)) << "\n";
        }
        // A result that never reached its reader (a full disk, a closed pipe)
        // is no success.
        out.flush();
        if (status == kExitOk && !out) {
            err << "vorlo " << name << ": " << Tr("Ausgabe konnte nicht geschrieben werden") << "\n";
            return kExitDeviceFailure;
        }
        return status;
    }
    err << "vorlo: " << Format(Tr("unbekannter Befehl \"%s\"").c_str(), name.c_str()) << "\n";
    PrintUsage(err);
    return kExitUsage;
}

} // namespace vorlo::cli
