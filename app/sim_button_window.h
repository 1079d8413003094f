#pragma once

#include <QWidget>

class QPushButton;

namespace vorlo {

class Clock;
namespace sim {
class SimDriver;
}

// The demo's stand-in for a finger: a small window with one press-and-hold
// button that presses the button of every simulated device while held. It is
// put beside the main window at start-up with --sim; nothing in the main
// window knows of it.
class SimButtonWindow : public QWidget {
    Q_OBJECT
public:
    SimButtonWindow(sim::SimDriver& driver, Clock& clock, QWidget* parent = nullptr);

    QPushButton* btnPress = nullptr;

private:
    void Press();
    void Release();

    sim::SimDriver& driver_;
    Clock& clock_;
};

} // namespace vorlo
