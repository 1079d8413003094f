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

// Language first, so that even the usage errors come out translated.
std::string PeekLanguage(int argc, char** argv)
{
    std::string lang = "de";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--lang" && i + 1 < argc) lang = argv[i + 1];
        else if (a.rfind("--lang=", 0) == 0) lang = a.substr(7);
    }
    return lang;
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
    opts.language = PeekLanguage(argc, argv);
    if (opts.language != "de" && opts.language != "en") {
        err << "vorlo: --lang: expected de or en, got \"" << opts.language << "\"\n";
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
        CliContext ctx(opts, out, err);
        const int status = c.run(ctx, args);
        if (ctx.Json()) out << DumpJson(ctx.JsonDocument(status)) << "\n";
        return status;
    }
    err << "vorlo: " << Format(Tr("unbekannter Befehl \"%s\"").c_str(), name.c_str()) << "\n";
    PrintUsage(err);
    return kExitUsage;
}

} // namespace vorlo::cli
