/*
 * Draws the recent status records as a chart that moves left as new ones arrive. Add and Clear
 * change only history_ and ask for a repaint; paintEvent then works out the margins, scales and
 * labels anew from the stored samples. The newest sample sits at the right edge and the lowest
 * value of the range at the bottom. Later layers cover earlier ones, so grid, band, curves and
 * labels have to be painted in that order.
 */
#include "app/level_chart.h"

#include "common/translate.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorlo {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A step of 1, 2 or 5 times a power of ten that gives about `count` ticks.
int NiceStep(int span, int count)
{
    // For a span of 300 and 6 ticks, raw is 50 and power 10, so the factor 5 gives a step of 50; a
    // span of 70 gives 11.7 and is raised to 20. The lower limits keep the division and the
    // logarithm valid.
    const double raw = std::max(1.0, double(span) / std::max(1, count));
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return std::max(1, int(m * power));
    return int(10 * power);
}

} // namespace

LevelChart::LevelChart(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent has to cover the whole widget, which its
    // first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor LevelChart::BandColor() { return QColor(255, 236, 160); }
QColor LevelChart::LevelColor() { return QColor(0, 0, 200); }
QColor LevelChart::ReferenceColor() { return QColor(200, 0, 0); }

void LevelChart::Add(double tMs, const StatusRecord& record)
{
    history_.Add(tMs, record);
    // Only queues a repaint, so several records added in a row can share one.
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
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    // Room for the value labels left, the time labels and axis titles below,
    // the newest value above and the threshold labels right.
    const int left = fm.horizontalAdvance(QStringLiteral("00000")) + 10;
    const int right = fm.horizontalAdvance(QStringLiteral("Toff 00000")) + 8;
    const QRectF plot = QRectF(rect()).adjusted(left, line + 6, -right, -(2 * line + 8));
    p.fillRect(plot, Qt::white);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(plot.adjusted(-0.5, -0.5, 0.5, 0.5));

    const QColor text = palette().color(QPalette::WindowText);
    p.setPen(text);
    // Axis titles: time back from now, TK in the device's measurement digits.
    p.drawText(QRectF(plot.left(), height() - line - 2, plot.width(), line), Qt::AlignCenter,
               Q(Tr("Sekunden vor jetzt")));
    p.drawText(QRectF(2, 2, left + 120, line), Qt::AlignLeft | Qt::AlignVCenter, Q(Tr("TK [Digits]")));

    // Time ticks every 10 s, from 60 s back to now.
    const double windowS = LevelHistory::kWindowMs / 1000.0;
    for (int s = 0; s <= int(windowS); s += 10) {
        const double x = plot.right() - s / windowS * plot.width();
        p.setPen(QColor(225, 225, 225));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(text);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        const QString label = s == 0 ? QStringLiteral("0") : QStringLiteral("-%1").arg(s);
        p.drawText(QRectF(x - 20, plot.bottom() + 3, 40, line), Qt::AlignCenter, label);
    }

    const auto& samples = history_.Samples();
    // Leaves before front() and back() are read, which need at least one sample; the frame and
    // time grid are already there.
    if (samples.empty()) {
        p.drawText(plot, Qt::AlignCenter, Q(Tr("warte auf Messwerte ...")));
        return;
    }

    const auto range = history_.ValueRange();
    // Time zero is the newest sample and not the clock, so the picture stands still until another
    // record comes.
    const double now = samples.back().tMs;
    // At least 1, so that y does not divide by zero when all values are equal.
    const int span = std::max(1, range.high - range.low);
    auto x = [&](double tMs) { return plot.right() - (now - tMs) / LevelHistory::kWindowMs * plot.width(); };
    auto y = [&](double v) { return plot.bottom() - (v - range.low) / span * plot.height(); };

    // Value ticks at round numbers.
    const int step = NiceStep(span, std::max(2, int(plot.height()) / (2 * line)));
    // Starts at the first multiple of step inside the range: a low of 103 with step 50 gives 150.
    for (int v = (range.low + step - 1) / step * step; v <= range.high; v += step) {
        const double yy = y(v);
        p.setPen(QColor(225, 225, 225));
        p.drawLine(QPointF(plot.left(), yy), QPointF(plot.right(), yy));
        p.setPen(text);
        p.drawLine(QPointF(plot.left() - 3, yy), QPointF(plot.left(), yy));
        p.drawText(QRectF(0, yy - line / 2.0, left - 5, line), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }

    p.save();
    // Keeps samples older than the window from being painted over the value labels on the left.
    p.setClipRect(plot);
    // The band between the thresholds: inside it the output keeps its state.
    QPainterPath band;
    band.moveTo(x(samples.front().tMs), y(samples.front().ton));
    for (const auto& s : samples) band.lineTo(x(s.tMs), y(s.ton));
    if (samples.size() == 1) {
        band.lineTo(plot.right(), y(samples.front().ton));
        band.lineTo(plot.right(), y(samples.front().toff));
    }
    // Runs back along the other threshold from newest to oldest, so that the outline encloses the
    // area between the two.
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) band.lineTo(x(it->tMs), y(it->toff));
    band.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(band, BandColor());

    // value picks the field to plot, so both curves share the same path code.
    auto curve = [&](auto value, const QPen& pen) {
        QPainterPath path;
        path.moveTo(x(samples.front().tMs), y(value(samples.front())));
        for (const auto& s : samples) path.lineTo(x(s.tMs), y(value(s)));
        if (samples.size() == 1) path.lineTo(plot.right(), y(value(samples.front())));
        p.strokePath(path, pen);
    };
    curve([](const LevelHistory::Sample& s) { return s.tref; }, QPen(ReferenceColor(), 1, Qt::DashLine));
    // Painted last so that it stays visible where it crosses the reference line.
    curve([](const LevelHistory::Sample& s) { return s.tk; }, QPen(LevelColor(), 1.5));
    // Lifts the clip, since the labels that follow lie outside the plot.
    p.restore();

    // The newest values by name, right of the plot at their height; labels
    // that would overlap are pushed apart.
    const auto& newest = samples.back();
    struct Tag {
        QString text;
        QColor colour;
        double y;
    };
    std::vector<Tag> tags = {
        {QStringLiteral("Tref %1").arg(newest.tref), ReferenceColor(), y(newest.tref)},
        {QStringLiteral("Ton %1").arg(newest.ton), text, y(newest.ton)},
        {QStringLiteral("Toff %1").arg(newest.toff), text, y(newest.toff)},
    };
    std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.y < b.y; });
    // Works from top to bottom and only moves labels down, hence the sort. With a line height of
    // 16, positions 50, 55 and 100 become 50, 66 and 100.
    for (size_t i = 1; i < tags.size(); ++i) tags[i].y = std::max(tags[i].y, tags[i - 1].y + line);
    for (const Tag& t : tags) {
        p.setPen(t.colour);
        p.drawText(QRectF(plot.right() + 4, t.y - line / 2.0, right - 4, line), Qt::AlignLeft | Qt::AlignVCenter,
                   t.text);
    }

    // The newest TK as a number above the plot's right end.
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(LevelColor());
    const QString tk = QStringLiteral("TK %1").arg(newest.tk);
    p.drawText(QRectF(plot.left(), 2, plot.width(), line), Qt::AlignRight | Qt::AlignVCenter, tk);
}

} // namespace vorlo
