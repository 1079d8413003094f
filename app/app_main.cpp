#include "app/app_main.h"

#include "app/FormMain.h"
#include "app/font_setup_ahead.h"
#include "app/Unit2.h"
#include "app/level_chart_window.h"
#include "app/preferences.h"
#include "app/sim_button_window.h"
#include "app/station_board.h"
#include "app/tool_version.h"
#include "app/ui_seam.h"
#include "app/window_texts.h"
#include "common/clock.h"
#include "common/file_path.h"
#include "app/window_history.h"
#include "frontend/driver_factory.h"
#include "frontend/history_setting.h"
#include "history/fixture_book.h"
#include "history/recorder.h"
#include "history/store_factory.h"
#include "history/store_location.h"
#include "sim/sim_driver.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace vorlo {

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

const char* Usage()
{
    return TrNoop("Aufruf: vorlo-manager [--sim[=SZENARIO.json]] [--sim-state DATEI] [--virtual-time] [--trace DATEI] [--lang de|en]\n"
                  "       vorlo-manager --station REZEPT [--sim[=SZENARIO.json]] [--virtual-time] [--lot LOS] [--operator NAME] [--units N]\n"
                  "  --sim               simulierte Adapter und Geräte statt echter Hardware\n"
                  "  --sim-state DATEI   simulierte Geräte behalten EEPROM und Flash in DATEI\n"
                  "  --virtual-time      Pausen und Wartezeiten kosten keine echte Zeit\n"
                  "  --trace DATEI       jedes Byte auf der Leitung mit Zeit in DATEI mitschreiben\n"
                  "  --lang SPRACHE      Sprache der Oberfläche (de, en)\n"
                  "  --version           Name und Version ausgeben\n"
                  "  --screenshot DATEI  Bild des Fensters als PNG speichern, dann beenden\n"
                  "  --quit-after-show   beenden, sobald das Fenster steht (Startzeitmessung)\n"
                  "  --station REZEPT    die Tafel der Produktionsstation statt des Hauptfensters\n"
                  "  --lot LOS           Los, das die Einträge der Station nennen\n"
                  "  --operator NAME     Bediener, den die Einträge der Station nennen\n"
                  "  --units N           nach N Geräten keine neuen mehr annehmen\n");
}

// Qt takes its own single-dash options (-platform offscreen, -style fusion,
// ...) when the application object is made; ours are double-dash. Reading the
// arguments before that lets --help and usage errors work without a display.
std::vector<std::string> OwnArguments(int argc, char** argv)
{
    static const char* const kQtWithValue[] = {
        "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
        "-qwindowicon", "-qwindowtitle", "-display", "-geometry", "-style", "-stylesheet",
        "-session", "-name", "-title", "-qmljsdebugger", "-font", "-fn", "-background", "-bg",
        "-foreground", "-fg", "-button", "-btn", "-visual", "-ncols", "-cmap", "-inputstyle",
    };
    std::vector<std::string> own;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.size() > 1 && a[0] == '-' && a[1] != '-' && a != "-h") {
            for (const char* q : kQtWithValue) {
                if (a == q) {
                    ++i;
                    break;
                }
            }
            continue;
        }
        own.push_back(a);
    }
    return own;
}

// Without a reachable display Qt reports a fatal error and aborts inside the
// application object's constructor, after a screenful of plugin hints. While
// that object is made, Qt's messages are held back; a fatal one becomes one
// line and exit status 1, the others are passed on once the display is up.
struct HeldMessage {
    QtMsgType type;
    QString text;
};
std::vector<HeldMessage>* g_held = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        std::cerr << "vorlo-manager: "
                  << Tr("keine grafische Anzeige erreichbar (DISPLAY oder WAYLAND_DISPLAY); das Fenster braucht "
                        "eine, der Befehl vorlo kommt ohne aus.")
                  << std::endl;
        std::_Exit(kExitFailure);
    }
    if (g_held != nullptr) g_held->push_back({type, text});
}

class DisplayGuard {
public:
    DisplayGuard() : previous_(qInstallMessageHandler(HoldMessage)) { g_held = &held_; }
    ~DisplayGuard() { Release(); }
    void Release()
    {
        if (g_held == nullptr) return;
        g_held = nullptr;
        qInstallMessageHandler(previous_);
        for (const HeldMessage& m : held_) {
            if (previous_ != nullptr) previous_(m.type, QMessageLogContext(), m.text);
            else std::cerr << m.text.toStdString() << "\n";
        }
        held_.clear();
    }

private:
    QtMessageHandler previous_;
    std::vector<HeldMessage> held_;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The station's board instead of the main window: the recipe is checked
// before anything starts, and a refused one ends the program with status 1.
int RunStationBoard(const AppOptions& o, FontSetUpAhead& fonts)
{
    QtUiSeam ui;
    const std::optional<station::Recipe> recipe = CheckedRecipe(o.stationRecipe, ui, nullptr, &std::cerr);
    if (!recipe) return kExitFailure;

    QPointer<StationBoard> board;
    // Hints and the recorder's troubles come from any thread; the board's
    // status line belongs to the window's thread.
    const auto say = [&board](const std::string& line) {
        QPointer<StationBoard> b = board;
        if (b.isNull()) {
            std::cerr << "vorlo-manager: " << line << "\n";
            return;
        }
        QMetaObject::invokeMethod(
            b.data(), [b, line] { if (b) b->Say(Q(line), QColor(0xE6, 0x5C, 0x00)); }, Qt::QueuedConnection);
    };

    // The same store the window's history writes to.
    std::unique_ptr<history::Recorder> recorder;
    std::unique_ptr<history::FixtureBook> fixtures;
    std::string historyProblem;
    {
        const auto preferences = OpenPreferenceStore();
        const std::string preference =
            preferences->value(QString::fromLatin1(frontend::kHistoryPreferenceKey)).toString().toStdString();
        frontend::OpenedRecorder opened = frontend::OpenRecorder(frontend::ChooseSetting("", preference), say);
        if (!opened.settingError.empty())
            historyProblem =
                Format(Tr("Verlauf: %s; es wird nichts aufgezeichnet").c_str(), opened.settingError.c_str());
        recorder = std::move(opened.recorder);
        // The fixtures' cycles live in the same store.
        std::string error;
        const auto location = history::ParseStoreLocation(frontend::ChooseSetting("", preference), error);
        if (error.empty() && location.kind != history::StoreLocation::Kind::Off && history::HasSqlite())
            fixtures = std::make_unique<history::FixtureBook>(location, history::StationName(), say);
    }

    StationBoardSetup setup;
    setup.recipe = *recipe;
    setup.driver.simulated = o.simulated;
    setup.driver.scenarioPath = o.scenarioPath;
    setup.driver.diagnostics = say;
    setup.virtualTime = o.virtualTime;
    setup.units = o.units;
    setup.lot = o.lot;
    setup.operatorName = o.operatorName;
    if (setup.operatorName.empty())
        if (const char* env = std::getenv("VORLO_OPERATOR")) setup.operatorName = env;
    setup.recorder = recorder.get();
    setup.language = o.language;
    setup.fixtures = fixtures.get();

    // Before the board's first text is measured: Qt would otherwise read a
    // second font configuration beside the one under way.
    fonts.Wait();
    auto owned = std::make_unique<StationBoard>(std::move(setup), ui);
    board = owned.get();
    owned->ShowPlaced();
    if (!historyProblem.empty()) say(historyProblem);
    QTimer::singleShot(0, owned.get(), [&owned] { owned->Start(); });
    if (o.quitAfterShow) {
        QTimer::singleShot(0, owned.get(), [] {
            std::puts("shown");
            std::fflush(stdout);
            QApplication::exit(0);
        });
    } else if (!o.screenshotPath.empty()) {
        const QString path = QString::fromStdString(o.screenshotPath);
        QTimer::singleShot(200, owned.get(), [&owned, path] {
            const bool saved = owned->grab().save(path, "PNG");
            if (!saved)
                std::cerr << "vorlo-manager: "
                          << Format(Tr("%s: Bild konnte nicht geschrieben werden").c_str(), path.toStdString().c_str())
                          << "\n";
            QApplication::exit(saved ? 0 : kExitFailure);
        });
    }
    const int status = QApplication::exec();
    owned.reset(); // the station ends before its recorder
    recorder.reset();
    return status;
}

} // namespace

ParsedOptions ParseAppOptions(const std::vector<std::string>& args)
{
    ParsedOptions parsed;
    AppOptions& o = parsed.options;
    std::string stationOnly; // an option that only the station's board takes
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto takeValue = [&](const std::string& name, std::string& out) {
            if (a.rfind(name + "=", 0) == 0) {
                out = a.substr(name.size() + 1);
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        if (a == "--sim") {
            o.simulated = true;
        } else if (a.rfind("--sim=", 0) == 0) {
            o.simulated = true;
            o.scenarioPath = a.substr(6);
        } else if (a == "--virtual-time") {
            o.virtualTime = true;
        } else if (a == "--quit-after-show") {
            o.quitAfterShow = true;
        } else if (a == "--lang" || a.rfind("--lang=", 0) == 0) {
            if (!takeValue("--lang", o.language) || o.language.empty()) {
                parsed.error = Tr("--lang braucht eine Sprache (de oder en).");
                return parsed;
            }
            if (!IsKnownLanguage(o.language)) {
                parsed.error =
                    "--lang: " + Format(Tr("erwartet de oder en, erhalten \"%s\"").c_str(), o.language.c_str());
                return parsed;
            }
        } else if (a == "--sim-state" || a.rfind("--sim-state=", 0) == 0) {
            if (!takeValue("--sim-state", o.simStatePath) || o.simStatePath.empty()) {
                parsed.error = Tr("--sim-state braucht einen Dateinamen.");
                return parsed;
            }
        } else if (a == "--screenshot" || a.rfind("--screenshot=", 0) == 0) {
            if (!takeValue("--screenshot", o.screenshotPath) || o.screenshotPath.empty()) {
                parsed.error = Tr("--screenshot braucht einen Dateinamen.");
                return parsed;
            }
        } else if (a == "--trace" || a.rfind("--trace=", 0) == 0) {
            if (!takeValue("--trace", o.tracePath) || o.tracePath.empty()) {
                parsed.error = Tr("--trace braucht einen Dateinamen.");
                return parsed;
            }
        } else if (a == "--station" || a.rfind("--station=", 0) == 0) {
            if (!takeValue("--station", o.stationRecipe) || o.stationRecipe.empty()) {
                parsed.error = Tr("--station braucht eine Rezeptdatei.");
                return parsed;
            }
        } else if (a == "--lot" || a.rfind("--lot=", 0) == 0) {
            if (!takeValue("--lot", o.lot)) {
                parsed.error = Tr("--lot braucht einen Wert.");
                return parsed;
            }
            stationOnly = "--lot";
        } else if (a == "--operator" || a.rfind("--operator=", 0) == 0) {
            if (!takeValue("--operator", o.operatorName)) {
                parsed.error = Tr("--operator braucht einen Wert.");
                return parsed;
            }
            stationOnly = "--operator";
        } else if (a == "--units" || a.rfind("--units=", 0) == 0) {
            std::string value;
            const bool given = takeValue("--units", value);
            char* end = nullptr;
            const long n = given ? std::strtol(value.c_str(), &end, 10) : 0;
            if (!given || value.empty() || *end != '\0' || n < 1 || n > 1000000) {
                parsed.error = "--units: " + Format(Tr("erwartet eine Zahl von 1 bis 1000000, erhalten \"%s\"").c_str(),
                                                    value.c_str());
                return parsed;
            }
            o.units = static_cast<int>(n);
            stationOnly = "--units";
        } else if (a == "--version") {
            parsed.version = true;
        } else if (a == "--help" || a == "-h") {
            parsed.help = true;
        } else {
            parsed.error = Format(Tr("Unbekannte Option: %s").c_str(), a.c_str());
            return parsed;
        }
    }
    // Real hardware needs its pauses and time-outs in real time: the device
    // would get no off-time and every reply would be missed.
    if (o.virtualTime && !o.simulated) parsed.error = Tr("--virtual-time gilt nur zusammen mit --sim.");
    if (!o.simStatePath.empty() && !o.simulated) parsed.error = Tr("--sim-state gilt nur zusammen mit --sim.");
    if (!stationOnly.empty() && o.stationRecipe.empty())
        parsed.error = Format(Tr("%s gilt nur zusammen mit --station.").c_str(), stationOnly.c_str());
    // Every slot has a driver of its own: one state file would be written by
    // all of them at once. The station's units are not traced either.
    if (!o.stationRecipe.empty() && !o.simStatePath.empty())
        parsed.error = Tr("--sim-state gilt nicht zusammen mit --station.");
    if (!o.stationRecipe.empty() && !o.tracePath.empty())
        parsed.error = Tr("--trace gilt nicht zusammen mit --station.");
    return parsed;
}

std::optional<int> StartOptions(int argc, char** argv, std::ostream& out, std::ostream& err, AppOptions& options)
{
    const std::vector<std::string> own = OwnArguments(argc, argv);
    // The language (--lang, else the environment's) is set up before anything
    // else is parsed, so that every message, a usage error included, speaks
    // it; an unknown one is refused in the default language.
    const std::string language = PeekLanguage(own);
    SetupTranslation(argc > 0 ? argv[0] : nullptr, IsKnownLanguage(language) ? language : "de");
    const ParsedOptions parsed = ParseAppOptions(own);
    if (!parsed.error.empty()) {
        err << "vorlo-manager: " << parsed.error << "\n" << Tr(Usage());
        return kExitUsage;
    }
    if (parsed.help) {
        out << Tr(Usage());
        return 0;
    }
    if (parsed.version) {
        out << "vorlo-manager " << kToolVersion << "\n";
        return 0;
    }
    options = parsed.options;
    // Without --lang the environment's choice holds for the window too.
    options.language = IsKnownLanguage(language) ? language : "de";
    return std::nullopt;
}

int RunApplication(int argc, char** argv)
{
    AppOptions o;
    if (const auto status = StartOptions(argc, argv, std::cout, std::cerr, o)) return *status;

    // The trace file before anything else: a name that cannot be written
    // ends the start here, before a window or a device is touched.
    std::unique_ptr<std::FILE, FileCloser> traceFile;
    if (!o.tracePath.empty()) {
        traceFile.reset(OpenFile(o.tracePath, "wb"));
        if (!traceFile) {
            std::cerr << "vorlo-manager: --trace: "
                      << Format(Tr("kann \"%s\" nicht schreiben: %s").c_str(), o.tracePath.c_str(),
                                std::strerror(errno))
                      << "\n";
            return kExitFailure;
        }
    }

    FontSetUpAhead fonts;
    DisplayGuard displayGuard;
    QApplication app(argc, argv);
    displayGuard.Release();
    // The application's own title stays untranslated.
    QApplication::setApplicationName(QStringLiteral("Vorlo-Manager"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vorlo-manager"));

    // Qt's own dialog texts, where the system has Qt's catalogues.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_") + QString::fromStdString(o.language),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    if (!o.stationRecipe.empty()) return RunStationBoard(o, fonts);

    std::unique_ptr<Clock> clock = MakeClock(o.virtualTime);
    std::unique_ptr<WireTrace> trace;
    if (traceFile) trace = std::make_unique<WireTrace>(*clock, traceFile.get());
    // Hardware hints of the real driver go to the log once the window is up.
    TForm1* logWindow = nullptr;
    DriverChoice choice;
    choice.simulated = o.simulated;
    choice.scenarioPath = o.scenarioPath;
    choice.statePath = o.simStatePath;
    // The driver may speak from any thread that uses it; the log belongs to
    // the window's thread.
    choice.diagnostics = [&logWindow](const std::string& hint) {
        if (logWindow == nullptr) {
            std::cerr << "vorlo-manager: " << hint << "\n";
            return;
        }
        TForm1* window = logWindow;
        if (QThread::currentThread() == window->thread())
            window->Log().Line(hint);
        else
            QMetaObject::invokeMethod(window, [window, hint] { window->Log().Line(hint); }, Qt::QueuedConnection);
    };
    DriverResult made = MakeDriver(choice, *clock);
    if (!made.driver) {
        std::cerr << "vorlo-manager: " << made.error << "\n";
        if (o.screenshotPath.empty() && !o.quitAfterShow)
            QMessageBox::critical(nullptr, QStringLiteral("Vorlo-Manager"), Q(made.error));
        return kExitFailure;
    }

    QtUiSeam ui;
    capture::OperationTap tap(*made.driver); // what the history records of each operation
    fonts.Wait();
    TForm1 form1(FormEnv{tap, *clock, ui, o.language, argv[0], trace.get()});
    logWindow = &form1;
    // The program ends with its main window, whatever else is open.
    QObject::connect(&form1, &TForm1::Closed, &app, &QApplication::quit);
    form1.show();
    // Beside the main window while polling runs in service mode; made when
    // polling first starts, as most sessions never poll.
    std::unique_ptr<LevelChartWindow> levelChart;
    QObject::connect(&form1, &TForm1::PollingStarted, &form1, [&levelChart, &form1, &clock] {
        if (levelChart) return; // it follows polling by itself from now on
        levelChart = std::make_unique<LevelChartWindow>(form1, *clock);
        levelChart->Started();
    });

    // The device history watches the buttons of both windows. It starts at
    // the loop's first turn, before any click can come, with the EEPROM
    // editor it needs; neither is needed for the window's first picture.
    std::unique_ptr<WindowHistory> history;
    QTimer::singleShot(0, &form1, [&history, &form1, &tap, simulated = o.simulated] {
        history = std::make_unique<WindowHistory>(form1, form1.EepromEditor(), tap, simulated);
    });

    // The demo's finger: only the simulator has a button to press by hand.
    // It comes once the main window is up.
    std::unique_ptr<SimButtonWindow> simButton;
    auto* simDriver = dynamic_cast<sim::SimDriver*>(made.driver.get());
    if (simDriver != nullptr && !o.quitAfterShow && o.screenshotPath.empty()) {
        QTimer::singleShot(0, &form1, [&simButton, simDriver, &clock, &form1] {
            simButton = std::make_unique<SimButtonWindow>(*simDriver, *clock);
            simButton->adjustSize();
            simButton->move(form1.frameGeometry().topRight() + QPoint(8, 0));
            simButton->show();
        });
    }

    if (o.quitAfterShow) {
        QTimer::singleShot(0, &app, [] {
            std::puts("shown");
            std::fflush(stdout);
            QApplication::exit(0);
        });
    } else if (!o.screenshotPath.empty()) {
        const QString path = QString::fromStdString(o.screenshotPath);
        QTimer::singleShot(200, &app, [&form1, path] {
            const bool saved = form1.grab().save(path, "PNG");
            if (!saved)
                std::cerr << "vorlo-manager: "
                          << Format(Tr("%s: Bild konnte nicht geschrieben werden").c_str(),
                                    path.toStdString().c_str())
                          << "\n";
            QApplication::exit(saved ? 0 : kExitFailure);
        });
    }
    const int status = QApplication::exec();
    simButton.reset();
    levelChart.reset();
    history.reset();
    logWindow = nullptr;
    return status;
}

} // namespace vorlo
