#include "app/level_chart.h"

#include <QPainter>
#include <QPainterPath>

namespace vorlo {

LevelChart::LevelChart(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor LevelChart::BandColor() { return QColor(255, 236, 160); }
QColor LevelChart::LevelColor() { return QColor(0, 0, 200); }
QColor LevelChart::ReferenceColor() { return QColor(200, 0, 0); }

void LevelChart::Add(double tMs, const StatusRecord& record)
{
    history_.Add(tMs, record);
    update();
}

void LevelChart::Clear()
{
    history_.Clear();
    update();
}

void LevelChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(frame);
    const auto& samples = history_.Samples();
    if (samples.empty()) return;

    const auto range = history_.ValueRange();
    const double now = samples.back().tMs;
    const QRectF plot = frame.adjusted(2, 2, -2, -2);
    auto x = [&](double tMs) {
        return plot.right() - (now - tMs) / LevelHistory::kWindowMs * plot.width();
    };
    auto y = [&](int v) {
        return plot.bottom() - double(v - range.low) / double(range.high - range.low) * plot.height();
    };

    // The band between the thresholds: inside it the output keeps its state.
    QPainterPath band;
    band.moveTo(x(samples.front().tMs), y(samples.front().ton));
    for (const auto& s : samples) band.lineTo(x(s.tMs), y(s.ton));
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) band.lineTo(x(it->tMs), y(it->toff));
    band.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(band, BandColor());

    auto line = [&](auto value, const QPen& pen) {
        QPainterPath path;
        path.moveTo(x(samples.front().tMs), y(value(samples.front())));
        for (const auto& s : samples) path.lineTo(x(s.tMs), y(value(s)));
        if (samples.size() == 1) path.lineTo(plot.right(), y(value(samples.front())));
        p.strokePath(path, pen);
    };
    line([](const LevelHistory::Sample& s) { return s.tref; }, QPen(ReferenceColor(), 1, Qt::DashLine));
    line([](const LevelHistory::Sample& s) { return s.tk; }, QPen(LevelColor(), 1.5));
}

} // namespace vorlo
