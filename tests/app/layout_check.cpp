#include "tests/app/layout_check.h"

#include "app/caption_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QToolButton>

namespace vorlo::test {

namespace {

QString Name(const QWidget* w)
{
    QString name = w->objectName();
    for (const QWidget* p = w->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget())
        name = p->objectName() + QLatin1Char('/') + name;
    return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
}

std::string Text(const QRect& r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

QStyleOptionGroupBox GroupOption(const QGroupBox* g)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | (g->title().isEmpty() ? QStyle::SC_None : QStyle::SC_GroupBoxLabel);
    opt.textAlignment = g->alignment();
    return opt;
}

// Inside the frame line: where a group's controls belong (the title is
// checked on its own, as a caption). Taken from what the group box draws
// itself, without its controls, since styles do not all say where their
// frame goes.
QRect GroupInside(QGroupBox* g)
{
    QImage image(g->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    g->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    QRect title;
    if (!g->title().isEmpty()) {
        const QStyleOptionGroupBox opt = GroupOption(g);
        title = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g).adjusted(-3, -3, 3, 3);
    }
    QRect frame;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0 && !title.contains(x, y)) frame |= QRect(x, y, 1, 1);
    return frame.adjusted(1, 1, -1, -1);
}

QString Plain(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// Where a control draws its caption's text, in its own coordinates; empty
// for controls without one.
QRect CaptionRect(const QWidget* w)
{
    const QFontMetrics fm(w->font());
    if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty()) return {};
        const QStyleOptionGroupBox opt = GroupOption(g);
        return g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    }
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull()) return {};
        return l->style()->itemTextRect(fm, l->contentsRect(), static_cast<int>(l->alignment()), true,
                                        l->textFormat() == Qt::RichText ? QString() : Plain(l->text()));
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty()) return {};
        const bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
        if (radio || qobject_cast<const QCheckBox*>(b)) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const QRect contents = b->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b);
            return b->style()->itemTextRect(fm, contents, Qt::AlignLeft | Qt::AlignVCenter, true, Plain(b->text()));
        }
        if (auto* t = qobject_cast<const QToolButton*>(b); t && t->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        // A push or tool button draws its caption centred across its width.
        const int textWidth = fm.horizontalAdvance(Plain(b->text()));
        return QRect((b->width() - textWidth) / 2, 0, textWidth, b->height());
    }
    return {};
}

// A control does not cover its own caption, nor does the window or group it
// lies in; a group's title must stay clear of what the group holds.
bool MayCover(const QWidget* other, const QWidget* captioned)
{
    if (other == captioned || other->isAncestorOf(captioned)) return true;
    return captioned->isAncestorOf(other) && qobject_cast<const QGroupBox*>(captioned) == nullptr;
}

QRect InWindow(const QWidget* w, const QRect& r, const QWidget* window)
{
    return QRect(w->mapTo(window, r.topLeft()), r.size());
}

} // namespace

std::vector<std::string> LayoutFaults(QWidget* window)
{
    std::vector<std::string> faults;
    std::vector<QWidget*> shown;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (!w->isWindow() && w->isVisibleTo(window)) shown.push_back(w);

    for (QWidget* w : shown) {
        const std::string name = Name(w).toStdString();
        const QRect caption = CaptionRect(w);
        if (!CaptionFits(w)) faults.push_back(name + ": caption \"" + Plain(w->property("text").toString()).toStdString() +
                                              "\" is cut off");
        // Within its group box, clear of the frame and the title.
        if (auto* g = qobject_cast<QGroupBox*>(w->parentWidget())) {
            const QRect inside = GroupInside(g);
            if (!inside.contains(w->geometry()))
                faults.push_back(name + ": " + Text(w->geometry()) + " leaves its group box's inside " + Text(inside));
            else if (!caption.isEmpty() && !inside.contains(caption.translated(w->pos())))
                faults.push_back(name + ": caption text " + Text(caption.translated(w->pos())) +
                                 " crosses its group box's frame " + Text(inside));
        } else if (!w->parentWidget()->rect().contains(w->geometry())) {
            faults.push_back(name + ": " + Text(w->geometry()) + " leaves its parent");
        }
        // No other control lies on the caption's text.
        if (caption.isEmpty()) continue;
        const QRect text = InWindow(w, caption, window);
        for (QWidget* other : shown) {
            if (MayCover(other, w)) continue;
            const QRect area = InWindow(other, other->rect(), window);
            if (area.intersects(text))
                faults.push_back(name + ": caption text " + Text(text) + " lies under " + Name(other).toStdString() +
                                 " " + Text(area));
        }
    }
    return faults;
}

} // namespace vorlo::test
