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
// with service mode on, fed by each polling read-all, hidden when polling
// stops. The main window knows nothing of it beyond its polling signals.
class LevelChartWindow : public QWidget {
    Q_OBJECT
public:
    LevelChartWindow(TForm1& form, Clock& clock, QWidget* parent = nullptr);

    LevelChart* chart = nullptr;
    QLabel* lblLegend = nullptr;

private:
    void Started();

    TForm1& form_;
    Clock& clock_;
};

} // namespace vorlo
