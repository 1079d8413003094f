// What the station board costs while a busy station runs: 64 slots, fed
// step-progress and finish events at a steady rate as the station's thread
// would hand them over, and the process's CPU time against the wall time of
// the run (getrusage: every thread, painting included).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" board_bench [--slots N] [--rate EVENTS_PER_S] [--seconds S]
//   QT_QPA_PLATFORM=offscreen board_bench ...
//
// No station runs: the events go straight into the board, so only the
// board's own work is measured. A quiet run of the same length beside it
// shows what the idle window costs.

#include "app/station_board.h"
#include "app/ui_seam.h"
#include "station/step.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using vorlo::station::StationEvent;
using K = StationEvent::Kind;

constexpr double kTargetPercent = 5.0;

// No box opens and no beep sounds; the board does not ask during a day.
class QuietUi final : public vorlo::UiSeam {
public:
    bool Ask(QWidget*, const vorlo::Question&) override { return false; }
    void ShowError(QWidget*, const QString&, const QString&) override {}
    QString ChooseFile(QWidget*, const vorlo::FileDialogRequest&) override { return {}; }
    void Beep(unsigned) override {}
};

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A unit per slot at a time, six steps each, the flash (step 2) moving in
// tenths; its verdict, then the next unit. The slots take turns, so every
// event lands on another tile, as on a station with many units under way.
class Feed {
public:
    Feed(vorlo::StationBoard& board, int slotCount) : board_(board), units_(static_cast<std::size_t>(slotCount)) {}

    void Next()
    {
        const std::size_t i = next_++ % units_.size();
        Unit& u = units_[i];
        vorlo::StationTile* tile = board_.Tiles()[i];
        StationEvent e;
        e.slot = tile->slot();
        e.portId = tile->portId();
        e.unit = u.number;
        e.stepCount = 6;
        if (u.number == 0 || u.done) {
            u = Unit{++started_, false, 1, 0};
            e.unit = u.number;
            e.kind = K::UnitStarted;
        } else if (u.step > 6) {
            e.kind = K::UnitFinished;
            e.result = u.number % 5 == 0 ? vorlo::station::UnitResult::Fail : vorlo::station::UnitResult::Pass;
            e.step = u.number % 5 == 0 ? "settings" : "";
            e.message = u.number % 5 == 0 ? "1 Bytes nicht übernommen (Adresse 8: gesendet 0x00, zurückgelesen 0x01)"
                                          : "Firmware 5.4";
            u.done = true;
        } else {
            using vorlo::station::Step;
            static const Step kSteps[] = {Step::Connect,   Step::Firmware,   Step::Settings,
                                          Step::FinalRead, Step::OutputTest, Step::Calibration};
            e.kind = u.tenth == 0 ? K::StepStarted : K::StepProgress;
            e.step = vorlo::station::StepName(kSteps[u.step - 1]);
            e.stepIndex = u.step;
            e.progress = u.tenth / 10.0;
            // Only the flash reports its way through; the others are short.
            if (u.step == 2 && u.tenth < 10) ++u.tenth;
            else {
                ++u.step;
                u.tenth = 0;
            }
        }
        board_.Apply(e);
        ++fed_;
    }
    long fed() const { return fed_; }

private:
    struct Unit {
        int number = 0;
        bool done = false;
        int step = 1;
        int tenth = 0;
    };
    vorlo::StationBoard& board_;
    std::vector<Unit> units_;
    std::size_t next_ = 0;
    int started_ = 0;
    long fed_ = 0;
};

struct Phase {
    double wallS = 0.0;
    double cpuS = 0.0;
    double Percent() const { return wallS > 0 ? 100.0 * cpuS / wallS : 0.0; }
};

// Runs the loop for the given time, calling tick (if any) every period.
Phase Measure(double seconds, int periodMs, const std::function<void()>& tick)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    if (tick) QObject::connect(&timer, &QTimer::timeout, tick);
    QElapsedTimer wall;
    const double cpu0 = CpuSeconds();
    wall.start();
    timer.start(periodMs);
    QTimer::singleShot(static_cast<int>(seconds * 1000.0), [] { QApplication::exit(0); });
    QApplication::exec();
    timer.stop();
    return Phase{static_cast<double>(wall.nsecsElapsed()) / 1e9, CpuSeconds() - cpu0};
}

} // namespace

int main(int argc, char** argv)
{
    int slotCount = 64;
    double rate = 10.0;
    double seconds = 20.0;
    for (int i = 1; i < argc; ++i) {
        const auto value = [&](double& to) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            to = std::strtod(argv[++i], &end);
            return end != nullptr && *end == '\0' && to > 0;
        };
        double v = 0;
        const std::string a = argv[i];
        if ((a == "--slots" || a == "--rate" || a == "--seconds") && value(v)) {
            if (a == "--slots") slotCount = static_cast<int>(v);
            if (a == "--rate") rate = v;
            if (a == "--seconds") seconds = v;
        } else {
            std::fprintf(stderr, "usage: %s [--slots N] [--rate EVENTS_PER_S] [--seconds S]\n", argv[0]);
            return 2;
        }
    }

    QApplication app(argc, argv);
    vorlo::StationBoardSetup setup;
    setup.recipe.name = "Vorlo 5 Serie A";
    setup.recipe.sha256 = std::string(64, 'a');
    for (int i = 0; i < slotCount; ++i)
        setup.recipe.slotNames[0x00020001u + static_cast<std::uint32_t>(i)] = "Platz " + std::to_string(i + 1);
    QuietUi ui;
    vorlo::StationBoard board(std::move(setup), ui);
    board.resize(1920, 1040);
    board.show();
    Feed feed(board, slotCount);
    // Every tile with its adapter and a first unit, drawn once, before the
    // clock starts: the steady state is what is measured.
    for (vorlo::StationTile* t : board.Tiles()) {
        StationEvent e;
        e.kind = K::SlotAdded;
        e.slot = t->slot();
        e.portId = t->portId();
        board.Apply(e);
    }
    for (int i = 0; i < slotCount; ++i) feed.Next();
    Measure(1.0, 100, {});

    const Phase quiet = Measure(seconds, 100, {});
    const long before = feed.fed();
    const Phase busy = Measure(seconds, static_cast<int>(1000.0 / rate), [&feed] { feed.Next(); });
    const long events = feed.fed() - before;

    std::printf("%s, %d slots, %.0f x %.0f px: quiet %.1f s: CPU %.3f s (%.2f %% of one core)\n",
                qPrintable(QApplication::platformName()), slotCount, double(board.width()), double(board.height()),
                quiet.wallS, quiet.cpuS, quiet.Percent());
    std::printf("%ld events in %.1f s (%.1f/s): CPU %.3f s, %.2f %% of one core (target <= %.0f %%); "
                "%.2f ms per event\n",
                events, busy.wallS, double(events) / busy.wallS, busy.cpuS, busy.Percent(), kTargetPercent,
                events > 0 ? 1000.0 * (busy.cpuS - quiet.cpuS * busy.wallS / quiet.wallS) / double(events) : 0.0);
    return 0;
}
