/*
 * Paints the program's icons and status pictures with QPainter calls. An icon function passes a
 * lambda without captures to Draw, which wraps it in an icon engine; the first request for pixels
 * runs the lambda through Render, and the result is kept in a map under the lambda's address for
 * later requests. The status pictures take arguments such as size and colour, so they go through
 * Picture instead and are painted afresh on each call. Both ways create pixmaps and therefore need
 * a running GUI application.
 */
#include "app/icons.h"

#include <QCoreApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace vorlo::icons {

namespace {

// Icons are drawn on a 32-unit grid at twice that resolution, so they stay
// sharp on high-density screens; QIcon scales them to the button size.
constexpr int kDrawnPx = 64;

using Painting = void (*)(QPainter&);

QIcon Render(Painting paint)
{
    QPixmap pm(kDrawnPx, kDrawnPx);
    // A new pixmap holds undefined pixels, so it is cleared before anything is painted.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The factor is kDrawnPx / 32 and must change with it, or the drawing no longer fills the
    // pixmap.
    p.scale(2.0, 2.0);
    paint(p);
    // The painter has to let go of the pixmap before the icon takes its share of it.
    p.end();
    return QIcon(pm);
}

// Every icon drawn so far, by its drawing function; only the window's thread
// draws. Pixmaps cannot outlive the application object, so they go with it.
std::map<Painting, QIcon>& DrawnIcons()
{
    static auto* drawn = [] {
        // Registered once, on the first call. The routine calls DrawnIcons() again only when the
        // application object goes, long after this static is set, and it empties the map without
        // deleting it.
        qAddPostRoutine([] { DrawnIcons().clear(); });
        return new std::map<Painting, QIcon>;
    }();
    return *drawn;
}

// An icon that is drawn the first time it is looked at, and only once in the
// run however many buttons and windows carry it: drawing every picture while
// the window is built delayed its first appearance, and pictures of hidden
// buttons were drawn for nothing. Once drawn, the plain pixmap icon answers,
// so the pixels (also the greyed ones) are those a pixmap icon gives.
class DrawnOnUse final : public QIconEngine {
public:
    explicit DrawnOnUse(Painting paint) : paint_(paint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The ratio 1.0 makes the inner icon take size as plain pixels and not multiply it again
        // for a dense screen.
        return Drawn().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return Drawn().pixmap(size, 1.0, mode, state);
    }
    // What a pixmap icon answers for its one square picture, without drawing it.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        QSize s(kDrawnPx, kDrawnPx);
        // Shrinks but never enlarges: a request of 24 x 16 gives 16 x 16, one of 100 x 100 stays
        // at 64 x 64.
        if (s.width() > size.width() || s.height() > size.height()) s.scale(size, Qt::KeepAspectRatio);
        return s;
    }
    // Unlike actualSize, this query does draw the picture if it is not in the map yet.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Drawn().availableSizes(mode, state);
    }
    // The copy carries just the function pointer, so it finds the same stored picture and nothing
    // is drawn twice.
    QIconEngine* clone() const override { return new DrawnOnUse(paint_); }
    QString key() const override { return QStringLiteral("vorlo-drawn"); }
    bool isNull() override { return false; }

private:
    // The reference stays good while other icons are added, since map entries do not move; it ends
    // when the map is cleared at shutdown.
    const QIcon& Drawn()
    {
        auto& cache = DrawnIcons();
        auto it = cache.find(paint_);
        if (it == cache.end()) it = cache.emplace(paint_, Render(paint_)).first;
        return it->second;
    }

    // Serves as the drawing routine and as the key in the map, which is why it is a plain function
    // pointer and the lambdas behind it cannot capture.
    Painting paint_;
};

// Nothing is painted here; the QIcon takes ownership of the engine.
QIcon Draw(Painting paint) { return QIcon(new DrawnOnUse(paint)); }

QPen Pen(const QColor& c, double width)
{
    // Round caps reach half the pen width past each end point, so a line of width 3 is 1.5 units
    // longer at both ends.
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The head is built from the unit vector u along the shaft and n across it. From (17, 16) to (28,
// 16), u is (1, 0) and n is (0, 1), so the tip lies at (30, 16), 2 past the end point, and the
// base corners at (22, 21) and (22, 11).
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c)
{
    p.setPen(Pen(c, 3.0));
    p.drawLine(from, to);
    const QPointF d = to - from;
    // The lower limit of 1 prevents a division by zero when both points are the same.
    const double len = std::max(1.0, std::hypot(d.x(), d.y()));
    const QPointF u(d.x() / len, d.y() / len);
    const QPointF n(-u.y(), u.x());
    QPolygonF head;
    head << to + u * 2.0 << to - u * 6.0 + n * 5.0 << to - u * 6.0 - n * 5.0;
    p.setPen(Pen(c, 1.0));
    p.setBrush(c);
    p.drawPolygon(head);
}

// The device: a rounded housing with a round push button.
void Device(QPainter& p, QRectF r)
{
    QLinearGradient body(r.topLeft(), r.bottomRight());
    body.setColorAt(0, QColor(250, 250, 250));
    body.setColorAt(1, QColor(190, 195, 205));
    p.setPen(Pen(QColor(90, 95, 110), 1.2));
    p.setBrush(body);
    p.drawRoundedRect(r, 3, 3);
    // The button takes 55 % of the shorter side: 7.7 units in a housing of 14 x 20.
    const double d = std::min(r.width(), r.height()) * 0.55;
    const QRectF knob(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    // The bright centre is moved up and to the left, which makes the button look raised.
    QRadialGradient g(knob.center() - QPointF(d / 6, d / 6), d * 0.7);
    g.setColorAt(0, QColor(120, 200, 255));
    g.setColorAt(1, QColor(20, 90, 170));
    p.setBrush(g);
    p.drawEllipse(knob);
}

const QColor kGreen(40, 150, 60);
const QColor kRed(200, 50, 40);
const QColor kBlue(30, 100, 190);
const QColor kDark(60, 65, 80);

} // namespace

QIcon App()
{
    return Draw([](QPainter& p) {
        // Bezel with the three LED colours around a push button.
        QLinearGradient bezel(0, 0, 32, 32);
        bezel.setColorAt(0, QColor(245, 245, 245));
        bezel.setColorAt(1, QColor(160, 165, 175));
        p.setPen(Pen(QColor(70, 75, 90), 1.2));
        p.setBrush(bezel);
        p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
        const QRectF ring(5, 5, 22, 22);
        p.setBrush(Qt::NoBrush);
        p.setPen(Pen(QColor(220, 40, 40), 2.6));
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The three
        // arcs start at 90, 210 and 330 degrees and span 120 each, so together they close the
        // ring.
        p.drawArc(ring, 90 * 16, 120 * 16);
        p.setPen(Pen(QColor(40, 180, 60), 2.6));
        p.drawArc(ring, 210 * 16, 120 * 16);
        p.setPen(Pen(QColor(40, 90, 230), 2.6));
        p.drawArc(ring, 330 * 16, 120 * 16);
        QRadialGradient g(QPointF(13, 13), 10);
        g.setColorAt(0, QColor(255, 255, 255));
        g.setColorAt(1, QColor(150, 160, 175));
        p.setPen(Pen(QColor(90, 95, 110), 1.0));
        p.setBrush(g);
        p.drawEllipse(QRectF(9, 9, 14, 14));
    });
}

QIcon Search()
{
    return Draw([](QPainter& p) {
        p.setPen(Pen(kDark, 3.0));
        p.setBrush(QColor(200, 230, 255, 160));
        p.drawEllipse(QRectF(4, 4, 16, 16));
        p.setPen(Pen(QColor(140, 90, 40), 4.5));
        // The lens has its centre at 12 and radius 8, so its rim crosses the diagonal near 17.7
        // and the handle starts right there.
        p.drawLine(QPointF(18, 18), QPointF(28, 28));
    });
}

namespace {
// A USB plug pointing right; the prongs at x 20..26.
void Plug(QPainter& p, double dx)
{
    // dx shifts the whole plug sideways. The pin block is painted first because the body, which
    // ends at 21, has to cover its left edge at 20.
    p.setPen(Pen(kDark, 1.2));
    p.setBrush(QColor(150, 155, 165));
    p.drawRect(QRectF(20 + dx, 12, 7, 8));
    p.setBrush(QColor(70, 75, 90));
    p.drawRoundedRect(QRectF(8 + dx, 9, 13, 14), 2, 2);
    p.setPen(Pen(kDark, 2.0));
    p.drawLine(QPointF(2 + dx, 16), QPointF(8 + dx, 16));
}
} // namespace

QIcon Connect()
{
    return Draw([](QPainter& p) {
        Plug(p, 0);
        p.setPen(Pen(kGreen, 2.5));
        p.drawLine(QPointF(29, 8), QPointF(29, 24));
    });
}

QIcon Disconnect()
{
    return Draw([](QPainter& p) {
        // Moved 3 to the left, the pins end at 24 and leave room for the cross between 26 and 31.
        Plug(p, -3);
        p.setPen(Pen(kRed, 2.5));
        p.drawLine(QPointF(26, 10), QPointF(31, 15));
        p.drawLine(QPointF(31, 10), QPointF(26, 15));
        p.setPen(Pen(kDark, 2.0));
        p.drawLine(QPointF(29, 19), QPointF(29, 27));
    });
}

QIcon Read()
{
    return Draw([](QPainter& p) {
        Device(p, QRectF(2, 6, 14, 20));
        Arrow(p, QPointF(17, 16), QPointF(28, 16), kGreen);
    });
}

QIcon Send()
{
    return Draw([](QPainter& p) {
        // Read's layout mirrored: the device stands on the right and the arrow points at it. The
        // tip ends at 14, 2 units short of the housing.
        Device(p, QRectF(16, 6, 14, 20));
        Arrow(p, QPointF(2, 16), QPointF(12, 16), kRed);
    });
}

QIcon Poll()
{
    return Draw([](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(Pen(kBlue, 3.0));
        const QRectF r(6, 6, 20, 20);
        // Two arcs of 150 degrees leave gaps of 30 degrees at the right and left, where the two
        // arrow heads sit.
        p.drawArc(r, 20 * 16, 150 * 16);
        p.drawArc(r, 200 * 16, 150 * 16);
        p.setPen(Pen(kBlue, 1.0));
        p.setBrush(kBlue);
        QPolygonF a;
        a << QPointF(25, 9) << QPointF(30, 17) << QPointF(21, 16);
        p.drawPolygon(a);
        QPolygonF b;
        b << QPointF(7, 23) << QPointF(2, 15) << QPointF(11, 16);
        p.drawPolygon(b);
    });
}

QIcon Load()
{
    return Draw([](QPainter& p) {
        p.setPen(Pen(QColor(150, 110, 30), 1.2));
        p.setBrush(QColor(240, 200, 90));
        p.drawRoundedRect(QRectF(2, 9, 24, 18), 2, 2);
        p.setBrush(QColor(250, 220, 120));
        QPolygonF front;
        front << QPointF(6, 14) << QPointF(30, 14) << QPointF(26, 27) << QPointF(2, 27);
        // The slanted front overlaps the back of the folder, so it has to be painted after it.
        p.drawPolygon(front);
        Arrow(p, QPointF(20, 11), QPointF(20, 1), kGreen);
    });
}

QIcon Save()
{
    return Draw([](QPainter& p) {
        p.setPen(Pen(QColor(20, 50, 110), 1.2));
        p.setBrush(QColor(50, 100, 190));
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
        // From here each part lies on top of the one before, so the order of the rectangles
        // matters.
        p.setBrush(QColor(235, 240, 250));
        p.drawRect(QRectF(9, 4, 14, 9));
        p.setBrush(QColor(30, 60, 120));
        p.drawRect(QRectF(18, 6, 3, 5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 17, 16, 11));
    });
}

QIcon Update()
{
    return Draw([](QPainter& p) {
        // A chip with an arrow going in.
        p.setPen(Pen(kDark, 1.2));
        p.setBrush(QColor(50, 55, 65));
        p.drawRect(QRectF(8, 12, 18, 16));
        p.setPen(Pen(QColor(180, 180, 180), 1.5));
        for (int i = 0; i < 4; ++i) {
            // Gives 10.5, 15, 19.5 and 24, all within the chip's width of 8 to 26.
            const double x = 10.5 + i * 4.5;
            p.drawLine(QPointF(x, 28), QPointF(x, 31));
            p.drawLine(QPointF(x, 9), QPointF(x, 12));
        }
        // The shaft is 20 units long with direction (0.6, 0.8), which puts the tip at (16.2,
        // 19.6), well inside the chip.
        Arrow(p, QPointF(3, 2), QPointF(15, 18), QColor(230, 140, 20));
    });
}

QIcon Test()
{
    return Draw([](QPainter& p) {
        // A square wave: the output switching over.
        p.setPen(Pen(kDark, 1.0));
        p.setBrush(QColor(235, 245, 235));
        p.drawRoundedRect(QRectF(2, 4, 28, 24), 3, 3);
        p.setBrush(Qt::NoBrush);
        p.setPen(Pen(kGreen, 2.5));
        QPolygonF wave;
        // y grows downwards, so 10 is the high level and 22 the low one.
        wave << QPointF(5, 22) << QPointF(11, 22) << QPointF(11, 10) << QPointF(20, 10)
             << QPointF(20, 22) << QPointF(27, 22);
        p.drawPolyline(wave);
    });
}

QIcon Calibrate()
{
    return Draw([](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(Pen(kRed, 2.0));
        p.drawEllipse(QRectF(4, 4, 24, 24));
        p.drawEllipse(QRectF(10, 10, 12, 12));
        p.setPen(Pen(kDark, 1.5));
        p.drawLine(QPointF(16, 1), QPointF(16, 31));
        p.drawLine(QPointF(1, 16), QPointF(31, 16));
    });
}

QIcon ReadVersion()
{
    return Draw([](QPainter& p) {
        // A label tag with a question mark.
        p.setPen(Pen(kDark, 1.2));
        p.setBrush(QColor(255, 240, 170));
        QPolygonF tag;
        tag << QPointF(3, 8) << QPointF(20, 8) << QPointF(29, 16) << QPointF(20, 24)
            << QPointF(3, 24);
        p.drawPolygon(tag);
        QFont f;
        // Counted in grid units: the painter's scale turns 14 into 28 pixels, whatever the
        // screen's resolution setting.
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kBlue);
        // The text box ends at 21, so the mark is centred in the straight part of the tag and not
        // in its point.
        p.drawText(QRectF(3, 8, 18, 16), Qt::AlignCenter, QStringLiteral("?"));
    });
}

namespace {
// Calls paint before returning, so the callers' lambdas may capture their arguments by reference.
// The painting works in logical units: for a size of 20 x 10 it gets a rectangle of 20 x 10 on a
// pixmap of 40 x 20. An empty size leaves no pixmap to paint on.
QPixmap Picture(QSize size, const std::function<void(QPainter&, QRectF)>& paint)
{
    QPixmap pm(size * 2);
    // Set before the painter is opened, because the painter takes its scale from the pixmap at
    // that moment.
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return pm;
}
} // namespace

QPixmap ChannelBar(const QColor& colour, QSize size)
{
    return Picture(size, [&](QPainter& p, QRectF r) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, colour.lighter(130));
        g.setColorAt(1, colour.darker(110));
        p.setPen(Pen(QColor(110, 110, 110), 1.0));
        p.setBrush(g);
        // The inset keeps the outline from being cut off at the pixmap's edge.
        p.drawRoundedRect(r.adjusted(1, 2, -1, -2), 3, 3);
    });
}

QPixmap Input(int number, QSize size)
{
    return Picture(size, [&](QPainter& p, QRectF r) {
        const QRectF c = r.adjusted(2, 2, -2, -2);
        p.setPen(Pen(QColor(30, 110, 40), 1.5));
        p.setBrush(QColor(90, 200, 100));
        p.drawEllipse(c);
        QFont f;
        // Rounded down: a picture 16 high has a circle of 12 and text of 7. Below a height of 6
        // the result would be 0, which is no valid font size.
        f.setPixelSize(static_cast<int>(c.height() * 0.6));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(c, Qt::AlignCenter, QString::number(number));
    });
}

QPixmap Button(QSize size)
{
    return Picture(size, [&](QPainter& p, QRectF r) {
        // A finger tip pressing a flat key.
        const QRectF key(r.left() + 2, r.bottom() - 9, r.width() - 4, 7);
        p.setPen(Pen(QColor(70, 75, 90), 1.0));
        p.setBrush(QColor(120, 190, 250));
        p.drawRoundedRect(key, 3, 3);
        p.setBrush(QColor(240, 200, 170));
        // The finger ends at the key's upper edge: in a height of 24 it covers 1 to 15 and the key
        // 15 to 22.
        p.drawRoundedRect(QRectF(r.center().x() - 6, r.top() + 1, 12, r.height() - 10), 6, 6);
    });
}

QPixmap Output(QSize size)
{
    return Picture(size, [&](QPainter& p, QRectF r) {
        // A lamp that is lit.
        const double d = std::min(r.width(), r.height() - 8);
        const QRectF bulb(r.center().x() - d / 2, r.top() + 1, d, d);
        QRadialGradient g(bulb.center(), d / 2);
        g.setColorAt(0, QColor(255, 255, 200));
        g.setColorAt(1, QColor(255, 190, 0));
        p.setPen(Pen(QColor(150, 110, 0), 1.0));
        p.setBrush(g);
        p.drawEllipse(bulb);
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(r.center().x() - d / 5, bulb.bottom() - 1, 2 * d / 5, 7));
    });
}

} // namespace vorlo::icons
