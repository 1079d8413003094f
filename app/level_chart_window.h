#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace vorlo {

class Clock;
class LevelChart;
class TForm1;

// A small window beside the main window with the level chart of the last
// minute. It follows polling in service mode only: shown when polling starts
// with service mode on, fed by each polling read-all, closed whenever polling
// ends (the poll button, the output test, a failed read-all). The main window
// knows nothing of it beyond its polling signals.
class LevelChartWindow : public QWidget {
    Q_OBJECT
public:
    LevelChartWindow(TForm1& form, Clock& clock, QWidget* parent = nullptr);
    ~LevelChartWindow() override;

    LevelChart* chart = nullptr;
    QLabel* lblLegend = nullptr;

    // Where the chart window's frame goes the first time: beside the main
    // window's frame and on the screen, never over the log.
    static QPoint PlaceBeside(const QRect& mainFrame, const QSize& frame, const QRect& screen);

    // Polling has started: shown beside the main window in service mode.
    // Called by whoever makes the chart during the first start.
    void Started();

    // The preference that keeps the chart's place from one run to the next:
    // "x,y" of its frame's top left.
    static constexpr const char* kPlacePreference = "LevelChartPlace";

private:
    void Stopped();
    void KeepPlace();

    TForm1& form_;
    Clock& clock_;
    bool placed_ = false; // afterwards it stays where the user put it
    QPoint userPlace_;
};

} // namespace vorlo
