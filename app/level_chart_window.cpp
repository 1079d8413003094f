#include "app/level_chart_window.h"

#include "app/FormMain.h"
#include "app/level_chart.h"
#include "app/preferences.h"
#include "common/translate.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace vorlo {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The place kept by an earlier run, if it still puts the title bar on a
// screen: a screen unplugged since would leave the chart out of reach.
std::optional<QPoint> KeptPlace(const QSize& frame)
{
    const auto store = OpenPreferenceStore();
    const QStringList parts =
        store->value(QString::fromLatin1(LevelChartWindow::kPlacePreference)).toString().split(QLatin1Char(','));
    if (parts.size() != 2) return std::nullopt;
    bool xOk = false;
    bool yOk = false;
    const QPoint at(parts[0].trimmed().toInt(&xOk), parts[1].trimmed().toInt(&yOk));
    if (!xOk || !yOk) return std::nullopt;
    // The middle of its title bar must be on a screen, to grab it by.
    const QPoint grip = at + QPoint(frame.width() / 2, 12);
    for (const QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().contains(grip)) return at;
    return std::nullopt;
}
} // namespace

LevelChartWindow::LevelChartWindow(TForm1& form, Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Tool), form_(form), clock_(clock)
{
    setObjectName(QStringLiteral("LevelChartWindow"));
    setWindowTitle(Q(Tr("Pegelverlauf (60 s)")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    chart = new LevelChart(this);
    chart->setObjectName(QStringLiteral("chartLevel"));
    chart->setMinimumSize(420, 220);
    layout->addWidget(chart, 1);
    // The legend in the chart's own colours.
    lblLegend = new QLabel(this);
    lblLegend->setObjectName(QStringLiteral("lblLegend"));
    lblLegend->setText(QStringLiteral("<span style='color:%1'>&#9472;&#9472; TK</span> &nbsp; "
                                      "<span style='background:%2'>&nbsp;%3&nbsp;</span> &nbsp; "
                                      "<span style='color:%4'>- - Tref</span>")
                           .arg(LevelChart::LevelColor().name(), LevelChart::BandColor().name(),
                                Q(Tr("Ton bis Toff")), LevelChart::ReferenceColor().name()));
    layout->addWidget(lblLegend);

    connect(&form_, &TForm1::PollingStarted, this, &LevelChartWindow::Started);
    connect(&form_, &TForm1::PollingStopped, this, &LevelChartWindow::Stopped);
    connect(&form_, &TForm1::PolledRecord, this, [this](const StatusRecord& r) {
        if (isVisible()) chart->Add(clock_.NowMs(), r);
    });
}

void LevelChartWindow::Started()
{
    if (!form_.AdminMode) return;
    chart->Clear();
    if (!placed_) {
        adjustSize();
        const auto kept = KeptPlace(frameGeometry().size());
        move(kept ? *kept
                  : PlaceBeside(form_.frameGeometry(), frameGeometry().size(),
                                form_.screen() ? form_.screen()->availableGeometry() : QRect()));
        placed_ = true;
    } else {
        move(userPlace_);
    }
    show();
}

LevelChartWindow::~LevelChartWindow()
{
    // The program ends while polling runs: the place still counts.
    if (isVisible()) KeepPlace();
}

void LevelChartWindow::Stopped()
{
    // Where the user put it is where it comes back next time, in this run
    // and the next.
    if (!isVisible()) return;
    KeepPlace();
    hide();
}

void LevelChartWindow::KeepPlace()
{
    userPlace_ = pos();
    const auto store = OpenPreferenceStore();
    store->setValue(QString::fromLatin1(kPlacePreference),
                    QStringLiteral("%1,%2").arg(userPlace_.x()).arg(userPlace_.y()));
}

QPoint LevelChartWindow::PlaceBeside(const QRect& main, const QSize& size, const QRect& screen)
{
    // Right of the main window, else left of it, else below or above; the
    // newest values are drawn at the chart's right edge, so it must be whole.
    const int gap = 8;
    const QPoint candidates[] = {
        {main.right() + 1 + gap, main.top() + main.height() / 3},
        {main.left() - gap - size.width(), main.top() + main.height() / 3},
        {main.left(), main.bottom() + 1 + gap},
        {main.left(), main.top() - gap - size.height()},
    };
    if (screen.isEmpty()) return candidates[0];
    for (QPoint at : candidates) {
        // Slid along the main window's side to stay on the screen.
        at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
        if (screen.contains(QRect(at, size)) && !QRect(at, size).intersects(main)) return at;
    }
    // No room beside it: over the main window's top, the level and settings
    // groups that polling locks anyway, never over the log or the poll button
    // below them.
    return {std::clamp(main.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())),
            std::max(main.top(), screen.top())};
}

} // namespace vorlo
