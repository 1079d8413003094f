/*
 * Holds the table behind the command line: one row per command, tying its name and help text to a
 * grammar, a few properties and the function that runs it. A row's grammar binds words and options
 * to fields of a shared CommandArgs, and the run function and the small predicates work from those
 * same fields. The predicates therefore give a meaningful answer only once the arguments have been
 * parsed. Many commands reuse a field such as file, yes or action, so what a field means depends
 * on the command that filled it.
 */
#include "capture/operation_record.h"
#include "cli/cli_context.h"
#include "cli/cmd_station.h"
#include "cli/station_fixtures.h"
#include "cli/service_args.h"
#include "common/translate.h"
#include "service/eeprom_access.h"

namespace vorlo::cli {

namespace {

// Grammar for commands that take no words or options of their own. Every row sets a grammar, so
// such a command names this one instead of leaving the field out.
void NoArguments(CommandGrammar&, CommandArgs&) {}

// Serves two different properties: changesDevice for send, calibrate and flash, and streamsJson
// for watch. It ignores the arguments, so the answer doesn't depend on how the command was called.
bool Always(const CommandArgs&) { return true; }

// Compares against the action names spelled out in the eeprom grammar below. Renaming an action
// there without changing it here would make the command count as one that leaves the device alone.
// With "read" and "dump" the result is false: dump writes a file, not cells.
bool WritesCells(const CommandArgs& a) { return a.action == "write" || a.action == "restore"; }

// A station's --check gives one document; a running station streams its events.
bool StationRuns(const CommandArgs& a) { return !a.check && !a.fixtures && a.fixtureServiced.empty(); }

// Reads a.file, so it needs the arguments of a parsed flash command, where FileAndYes has bound
// the HEX file to that field.
nlohmann::ordered_json FlashedFile(const CommandArgs& a) { return capture::FirmwareFileDetails(a.file); }

// Shared by send and flash, so both take one required file and the same switch to skip the
// confirmation. The texts arrive already marked with TrNoop by the caller, since here they are
// only variables and not literals.
void FileAndYes(CommandGrammar& g, CommandArgs& a, const char* fileName, const char* fileHelp,
                const char* yesHelp)
{
    g.Word(fileName, fileHelp, a.file, TrNoop("Datei fehlt"));
    g.Switch("-y,--yes", yesHelp, a.yes);
}

} // namespace

// The table is built on the first call and lives until the program ends. Since it is const and
// never grows, a pointer to one of its rows, like the one in ParsedCommandLine, stays valid.
const std::vector<Command>& Commands()
{
    // Designated initializers have to follow the order in which Command declares its fields, and a
    // field left out keeps its default. Texts use TrNoop and not Tr because the table is built
    // only once: a text translated here would stay in the language of that moment.
    static const std::vector<Command> table = {
        {.name = "list",
         .summary = TrNoop("Adapter suchen und auflisten; --all zeigt jedes FTDI-Gerät mit Chiptyp"),
         .grammar = [](CommandGrammar& g, CommandArgs& a) {
             g.Switch("--all", TrNoop("jedes FTDI-Gerät mit Chiptyp zeigen, auch die nicht nutzbaren"), a.all);
         },
         .run = RunList},
        {.name = "identify",
         .summary = TrNoop("Gerät im Befehlsmodus starten und identifizieren"),
         .reach = Reach::EachPort,
         .grammar = NoArguments,
         .run = RunIdentify},
        {.name = "settings",
         .summary = TrNoop("Einstellungsdatei anzeigen oder so speichern, wie das Fenster sie speichern würde"),
         .grammar = [](CommandGrammar& g, CommandArgs& a) {
             // The name of the chosen action ends up in a.action, while words added to the
             // returned object belong to that action alone. That is why show and normalize can
             // both bind a.file.
             auto show = g.Action("show", TrNoop("zeigt die Einstellungen der Datei so, wie das Fenster sie zeigt"),
                                  a.action);
             show.Word(TrNoop("DATEI.ini"), TrNoop("die Einstellungsdatei"), a.file,
                       TrNoop("show erwartet genau eine Datei"));
             show.Note(TrNoop("--json gibt Rohwerte und Bitfelder als ein JSON-Objekt aus."));
             auto normalize = g.Action(
                 "normalize",
                 TrNoop("lädt EIN.ini und speichert, was das Fenster nach Laden und Speichern schreiben würde"),
                 a.action);
             normalize.Word(TrNoop("EIN.ini"), TrNoop("die geladene Datei"), a.file,
                            TrNoop("normalize erwartet eine Eingabe- und eine Ausgabedatei"));
             // Carries the same message as the input file, so the user reads the full requirement
             // whichever of the two is missing.
             normalize.Word(TrNoop("AUS.ini"), TrNoop("die geschriebene Datei"), a.outFile,
                            TrNoop("normalize erwartet eine Eingabe- und eine Ausgabedatei"));
             g.ActionMissing(TrNoop("show oder normalize fehlt"));
         },
         .run = RunSettings},
        {.name = "read",
         .summary = TrNoop("Verbinden und alle Daten aus dem Taster auslesen"),
         .reach = Reach::EachPort,
         .grammar = NoArguments,
         .run = RunRead},
        {.name = "save",
         .summary = TrNoop("Gerät auslesen und die Einstellungen in eine Datei speichern"),
         .reach = Reach::EachPort,
         .grammar = [](CommandGrammar& g, CommandArgs& a) {
             g.Word(TrNoop("DATEI.ini"), TrNoop("die geschriebene Einstellungsdatei"), a.file, TrNoop("Datei fehlt"));
             // The separate legendGiven flag tells an empty legend that was asked for from no
             // --legend at all; the text by itself could not.
             g.Option("--legend", TrNoop("TEXT"), TrNoop("Legende in der Datei (sonst \"Ausgelesene Werte Nr.1\")"),
                      a.legend, &a.legendGiven);
         },
         .run = RunSave},
        {.name = "send",
         .summary = TrNoop("Einstellungen aus einer Datei in den Taster übertragen und prüfen"),
         .reach = Reach::EachPort,
         .changesDevice = Always,
         .grammar = [](CommandGrammar& g, CommandArgs& a) {
             FileAndYes(g, a, TrNoop("DATEI.ini"), TrNoop("die Einstellungsdatei"),
                        TrNoop("ohne Rückfrage übertragen"));
         },
         .run = RunSend},
        {.name = "diff",
         .summary = TrNoop("zeigen, was ein Übertragen der Datei im Gerät ändern würde"),
         .reach = Reach::EachPort,
         .grammar = [](CommandGrammar& g, CommandArgs& a) {
             g.Word(TrNoop("DATEI.ini"), TrNoop("die Einstellungsdatei"), a.file, TrNoop("erwartet genau eine Datei"));
         },
         .run = RunDiff},
        {.name = "disconnect",
         .summary = TrNoop("Gerät im Betriebsmodus starten"),
         .reach = Reach::EachPort,
         .grammar = NoArguments,
         .run = RunDisconnect},
        {.name = "calibrate",
         .summary = TrNoop("Referenzwerte abgleichen; beim ersten Abgleich Datum und Prüferkennung eintragen"),
         .reach = Reach::EachPort,
         .changesDevice = Always,
         .grammar = [](CommandGrammar& g, CommandArgs& a) {
             // The nullptr fills the place where save passes its given-flag; TesterError comes
             // after it as the check for the value.
             g.Option("--tester", TrNoop("ABC"), TrNoop("Prüferkennung, bis zu drei Zeichen (Latin-1)"), a.tester,
                      nullptr, TesterError);
             g.Switch("-y,--yes", TrNoop("ohne Rückfrage abgleichen"), a.yes);
         },
         .run = RunCalibrate},
        {.name = "info",
         .summary = TrNoop("Kalibrierprotokoll des Geräts auslesen"),
         .reach = Reach::EachPort,
         .grammar = NoArguments,
         .run = RunInfo},
        {.name = "version",
         .summary = TrNoop("Versionszuordnung auslesen"),
         .reach = Reach::EachPort,
         .grammar = NoArguments,
         .run = RunVersion},
        {.name = "watch",
         .summary = TrNoop("Gerät dauernd auslesen (alle 400 ms)"),
         .reach = Reach::EachPort,
         .streamsJson = Always,
         .liveLines = true,
         .grammar = [](CommandGrammar& g, CommandArgs& a) {
             // The lower bound of 1 means endless reading is had by leaving the option out, not by
             // passing 0. The upper bound still fits a signed 32-bit integer; at one reading every
             // 400 ms it would last more than twelve years.
             g.NumberOption("--count", TrNoop("N"), TrNoop("nach N Auslesungen enden (sonst bis Strg+C)"), a.count, 1,
                            1000000000);
             g.Switch("--json", TrNoop("je Auslesung ein JSON-Objekt in einer Zeile, sofort ausgegeben"),
                      a.jsonStream);
         },
         .run = RunWatch},
        {.name = "test-output",
         .summary = TrNoop("Ausgangstest: warten, bis der Ausgang umschaltet"),
         .reach = Reach::EachPort,
         .grammar = NoArguments,
         .run = RunTestOutput},
        {.name = "eeprom",
         .summary = TrNoop("EEPROM-Zellen auflisten, eine Zelle schreiben, alle in eine Datei sichern oder zurückschreiben"),
         .reach = Reach::EachPort,
         .changesDevice = WritesCells,
         .grammar = [](CommandGrammar& g, CommandArgs& a) {
             auto read = g.Action("read", TrNoop("Zellen VON bis BIS auflisten"), a.action);
             read.NumberWord(TrNoop("VON"), TrNoop("erste Adresse, 0 bis 255"), a.from, 0, 255,
                             TrNoop("eeprom read braucht VON und optional BIS"));
             // A null message marks the word as optional, and toGiven records whether it was
             // there. For example, "eeprom read 16" leaves toGiven false and lists cell 16 only,
             // while "eeprom read 16 31" covers 16 cells.
             read.NumberWord(TrNoop("BIS"), TrNoop("letzte Adresse, 0 bis 255 (sonst nur VON)"), a.to, 0, 255,
                             nullptr, &a.toGiven);
             auto write = g.Action("write", TrNoop("eine Zelle schreiben und zurücklesen"), a.action);
             // The limit comes from kLastWritableAddress, but the help text spells out 253, so the
             // two must be changed together. The range is narrower than for read, which goes up to
             // 255.
             write.NumberWord(TrNoop("ADR"), TrNoop("Adresse, 0 bis 253"), a.address, 0, kLastWritableAddress,
                              TrNoop("eeprom write braucht ADR und WERT"));
             write.NumberWord(TrNoop("WERT"), TrNoop("Wert, 0 bis 255"), a.value, 0, 255,
                              TrNoop("eeprom write braucht ADR und WERT"));
             write.Switch("-y,--yes", TrNoop("ohne Rückfrage schreiben"), a.yes);
             auto dump = g.Action("dump", TrNoop("alle 256 Zellen in eine Datei sichern"), a.action);
             dump.Word(TrNoop("DATEI"), TrNoop("die geschriebene Datei"), a.file,
                       TrNoop("eeprom dump braucht eine DATEI"));
             // Like write, this action changes cells, so it has its own -y and is named in
             // WritesCells. A new action that writes to the device needs both as well.
             auto restore = g.Action(
                 "restore",
                 TrNoop("eine Sicherung von eeprom dump zurückschreiben: nur abweichende Zellen, jede zurückgelesen"),
                 a.action);
             restore.Word(TrNoop("DATEI"), TrNoop("die Sicherung"), a.file,
                          TrNoop("eeprom restore braucht eine DATEI"));
             restore.Switch("-y,--yes", TrNoop("ohne Rückfrage zurückschreiben"), a.yes);
             g.ActionMissing(TrNoop("Unterbefehl fehlt"));
         },
         .run = RunEeprom},
        {.name = "flash",
         .summary = TrNoop("neue Firmware aus einer Intel-HEX-Datei in den Taster flashen"),
         .reach = Reach::EachPort,
         .changesDevice = Always,
         .recordDetails = FlashedFile,
         .grammar = [](CommandGrammar& g, CommandArgs& a) {
             FileAndYes(g, a, TrNoop("DATEI.hex"), TrNoop("die Firmware im Intel-HEX-Format"),
                        TrNoop("ohne Rückfrage flashen"));
         },
         .run = RunFlash},
        {.name = "image",
         .summary = TrNoop("zeigen, was eine Intel-HEX-Datei flashen würde (ohne Gerät)"),
         .grammar = [](CommandGrammar& g, CommandArgs& a) {
             // The row sets neither reach nor changesDevice, as the command works on the file
             // alone and needs no adapter.
             g.Word(TrNoop("DATEI.hex"), TrNoop("die Firmware im Intel-HEX-Format"), a.file, TrNoop("Datei fehlt"));
             g.Option("--out", TrNoop("ABBILD.bin"), TrNoop("das Speicherabbild in diese Datei schreiben"),
                      a.outFile);
         },
         .run = RunImage},
        {.name = "history",
         .summary = TrNoop("Verlauf der Gerätevorgänge zeigen, neueste zuerst"),
         .grammar = HistoryGrammar,
         .run = RunHistory},
        {.name = "station",
         .summary = TrNoop("Produktionsstation: jedes eingesetzte Gerät nach einem Rezept prüfen und einrichten"),
         .reach = Reach::OwnAdapters,
         .streamsJson = StationRuns,
         .grammar = [](CommandGrammar& g, CommandArgs& a) {
             // Without a recipe only for --fixtures and --fixture-serviced (RunStation says so).
             g.Word(TrNoop("REZEPT.ini"), TrNoop("das Rezept der Linie"), a.file, nullptr);
             // Also makes StationRuns false: a check yields a single JSON document and not a
             // stream of events.
             g.Switch("--check", TrNoop("nur das Rezept prüfen, nichts starten"), a.check);
             g.NumberOption("--units", TrNoop("N"), TrNoop("nach N Geräten enden"), a.units, 1, 1000000);
             // The value is text with a unit, such as 90s or 15m, so it goes through Option with
             // DurationError as its check and not through NumberOption with a range.
             g.Option("--for", TrNoop("DAUER"), TrNoop("nach dieser Zeit keine neuen Geräte mehr (90s, 15m, 8h)"),
                      a.duration, nullptr, DurationError);
             g.Option("--lot", TrNoop("LOS"), TrNoop("das Los, in den Verlauf geschrieben"), a.lot, nullptr, LotError);
             g.Option("--operator", TrNoop("NAME"), TrNoop("der Bediener (sonst VORLO_OPERATOR, sonst das Konto)"),
                      a.operatorName);
             g.Switch("--sound", TrNoop("Signalton bei bestanden und nicht bestanden"), a.sound);
             g.Switch("--retest", TrNoop("die Geräte sind Nachprüfungen (schon einmal geprüft)"), a.retest);
             g.Switch("--labels",
                      TrNoop("Etiketten der Geräte von der Standardeingabe lesen, eines je Zeile; jedes gehört zum "
                             "nächsten Gerät, das startet"),
                      a.labels);
             // Shows stored figures and starts no station, so StationRuns is false here too and
             // the recipe may be left out.
             g.Switch("--fixtures",
                      TrNoop("die Aufnahmen dieser Station zeigen: Zyklen, letzte Wartung, Ausbeute der letzten "
                             "100 Geräte"),
                      a.fixtures);
             // No given-flag is passed: StationRuns takes a non-empty fixtureServiced as the sign
             // that the option was used.
             g.Option("--fixture-serviced", TrNoop("PORT"),
                      TrNoop("die Aufnahme an dieser Port-ID wurde gewartet: ihre Zyklen beginnen neu"),
                      a.fixtureServiced, nullptr, FixturePortError);
             g.Note(TrNoop("Strg+C nimmt keine neuen Geräte mehr an und lässt laufende enden; ein zweites Strg+C "
                           "unterbricht sie. Exit-Status: 0 alle bestanden, 1 ein Gerät nicht bestanden oder das "
                           "Rezept fehlerhaft, 2 Aufruf falsch, 130 Geräte unterbrochen."));
         },
         .run = RunStation},
    };
    return table;
}

} // namespace vorlo::cli
