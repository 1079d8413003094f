#include "cli/cli_context.h"
#include "common/translate.h"

namespace vorlo::cli {

const std::vector<Command>& Commands()
{
    static const std::vector<Command> table = {
        {"list", "list [--all]", TrNoop("Adapter suchen und auflisten; --all zeigt jedes FTDI-Gerät mit Chiptyp"), RunList},
        {"identify", "identify", TrNoop("Gerät im Befehlsmodus starten und identifizieren"), RunIdentify},
        {"settings", "settings show DATEI.ini [--json] | settings normalize EIN.ini AUS.ini",
         TrNoop("Einstellungsdatei anzeigen oder so speichern, wie das Fenster sie speichern würde"),
         RunSettings},
        {"read", "read [--json]", TrNoop("Verbinden und alle Daten aus dem Taster auslesen"), RunRead},
        {"save", "save DATEI.ini [--legend TEXT]", TrNoop("Gerät auslesen und die Einstellungen in eine Datei speichern"),
         RunSave},
        {"send", "send DATEI.ini [--yes]",
         TrNoop("Einstellungen aus einer Datei in den Taster übertragen und prüfen"), RunSend},
        {"diff", "diff DATEI.ini", TrNoop("zeigen, was ein Übertragen der Datei im Gerät ändern würde"), RunDiff},
        {"disconnect", "disconnect", TrNoop("Gerät im Betriebsmodus starten"), RunDisconnect},
        {"calibrate", "calibrate [--tester ABC] [--yes]",
         TrNoop("Referenzwerte abgleichen; beim ersten Abgleich Datum und Prüferkennung eintragen"), RunCalibrate},
        {"info", "info", TrNoop("Kalibrierprotokoll des Geräts auslesen"), RunInfo},
        {"version", "version", TrNoop("Versionszuordnung auslesen"), RunVersion},
        {"watch", "watch [--count N] [--json]", TrNoop("Gerät dauernd auslesen (alle 400 ms)"), RunWatch},
        {"test-output", "test-output", TrNoop("Ausgangstest: warten, bis der Ausgang umschaltet"), RunTestOutput},
        {"eeprom", "eeprom read VON [BIS] | eeprom write ADR WERT [--yes] | eeprom dump DATEI",
         TrNoop("EEPROM-Zellen auflisten, eine Zelle schreiben oder alle in eine Datei sichern"), RunEeprom},
        {"flash", "flash DATEI.hex [--yes]", TrNoop("neue Firmware aus einer Intel-HEX-Datei in den Taster flashen"),
         RunFlash},
        {"image", "image DATEI.hex [--json] [--out ABBILD.bin]",
         TrNoop("zeigen, was eine Intel-HEX-Datei flashen würde (ohne Gerät)"), RunImage},
    };
    return table;
}

} // namespace vorlo::cli
