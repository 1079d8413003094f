#include "app/level_chart_window.h"

#include "app/FormMain.h"
#include "app/level_chart.h"
#include "common/translate.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlo {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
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
    chart->setMinimumSize(360, 160);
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
    connect(&form_, &TForm1::PollingStopped, this, &QWidget::hide);
    connect(&form_, &TForm1::PolledRecord, this, [this](const StatusRecord& r) {
        if (isVisible()) chart->Add(clock_.NowMs(), r);
    });
}

void LevelChartWindow::Started()
{
    if (!form_.AdminMode) return;
    chart->Clear();
    adjustSize();
    // Right of the main window, but never off the screen: the newest values
    // are drawn at the chart's right edge.
    QPoint at = form_.frameGeometry().topRight() + QPoint(8, form_.frameGeometry().height() / 3);
    if (const QScreen* screen = form_.screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::max(room.left(), std::min(at.x(), room.right() - frameGeometry().width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - frameGeometry().height())));
    }
    move(at);
    show();
}

} // namespace vorlo
