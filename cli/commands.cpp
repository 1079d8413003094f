#include "cli/cli_context.h"
#include "common/translate.h"

namespace vorlo::cli {

const std::vector<Command>& Commands()
{
    static const std::vector<Command> table = {
        {"list", "list", TrNoop("Adapter suchen und auflisten"), RunList},
        {"identify", "identify", TrNoop("Gerät im Befehlsmodus starten und identifizieren"), RunIdentify},
        {"settings", "settings show DATEI.ini [--json] | settings normalize EIN.ini AUS.ini",
         TrNoop("Einstellungsdatei anzeigen oder so speichern, wie das Fenster sie speichern würde"),
         RunSettings},
    };
    return table;
}

} // namespace vorlo::cli
