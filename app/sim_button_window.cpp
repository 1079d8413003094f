/*
 * Passes a press-and-hold in the window on to the simulated devices. The button's pressed and
 * released signals lead to Press and Release, which ask the driver for its devices anew each time
 * and hand over the clock's current time. The driver and the clock are held by reference and must
 * outlive the window.
 */
#include "app/sim_button_window.h"

#include "app/window_texts.h"
#include "common/clock.h"
#include "sim/sim_driver.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlo {

SimButtonWindow::SimButtonWindow(sim::SimDriver& driver, Clock& clock, QWidget* parent)
    : QWidget(parent), driver_(driver), clock_(clock)
{
    setObjectName(QStringLiteral("SimButtonWindow"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCaption(this, TrNoop("Simulierter Taster"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("lblSimHint"));
    SetCaption(hint, TrNoop("Gedrückt halten, um den Taster zu betätigen"));
    hint->setWordWrap(true);
    btnPress = new QPushButton(this);
    btnPress->setObjectName(QStringLiteral("btnPress"));
    SetCaption(btnPress, TrNoop("Taster"));
    btnPress->setMinimumSize(140, 90);
    layout->addWidget(hint);
    layout->addWidget(btnPress);
    // Both edges are connected instead of clicked, which comes only after the release and would
    // lose the hold.
    connect(btnPress, &QPushButton::pressed, this, &SimButtonWindow::Press);
    connect(btnPress, &QPushButton::released, this, &SimButtonWindow::Release);
    TranslateWindow(this);
}

void SimButtonWindow::Press()
{
    // An index without a device yields null and is skipped.
    for (std::size_t i = 0; i < driver_.AdapterCount(); ++i)
        if (sim::SimDevice* d = driver_.Device(i)) d->PressByHand(clock_.NowMs());
}

void SimButtonWindow::Release()
{
    for (std::size_t i = 0; i < driver_.AdapterCount(); ++i)
        if (sim::SimDevice* d = driver_.Device(i)) d->ReleaseByHand(clock_.NowMs());
}

} // namespace vorlo
