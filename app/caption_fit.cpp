#include "app/caption_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QToolButton>

#include <algorithm>

namespace vorlo {

namespace {

int TextWidth(const QWidget* w, const QString& text)
{
    // Mnemonic marks take no room: an "&" goes unless another one follows.
    // (A pattern compiled for every caption cost more than the measuring.)
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] != QLatin1Char('&') || (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')))
            shown += text[i];
    const QFontMetrics fm(w->font());
    int widest = 0;
    for (const QString& line : shown.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

bool ButtonFits(const QAbstractButton* b)
{
    if (b->text().isEmpty()) return true;
    if (auto* t = qobject_cast<const QToolButton*>(b)) {
        if (t->toolButtonStyle() == Qt::ToolButtonIconOnly) return true;
        const int frame = t->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, t);
        int room = t->width() - 2 * frame;
        if (t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) room -= t->iconSize().width() + 4;
        return TextWidth(t, t->text()) <= room;
    }
    const bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
    if (!radio && !qobject_cast<const QCheckBox*>(b)) return true;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    const QRect contents = b->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b);
    return TextWidth(b, b->text()) <= contents.width();
}

bool GroupTitleFits(const QGroupBox* g)
{
    if (g->title().isEmpty()) return true;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    opt.textAlignment = g->alignment();
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    if (label.left() < 0 || label.right() >= g->width()) return false;
    // The title must also stay clear of what the group holds, shown or not:
    // a picture that appears later would otherwise cover it.
    for (const QWidget* child : g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->geometry().intersects(label)) return false;
    return true;
}

void SetPixelSize(QWidget* w, int px)
{
    // A group's font would pass to everything inside it; the children keep
    // the face they have.
    std::vector<std::pair<QWidget*, QFont>> keep;
    if (qobject_cast<QGroupBox*>(w))
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) keep.emplace_back(child, child->font());
    QFont f = w->font();
    f.setPixelSize(px);
    w->setFont(f);
    for (auto& [child, font] : keep) child->setFont(font);
}

} // namespace

bool CaptionFits(const QWidget* control)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(control)) return ButtonFits(b);
    if (auto* g = qobject_cast<const QGroupBox*>(control)) return GroupTitleFits(g);
    if (auto* l = qobject_cast<const QLabel*>(control)) {
        if (l->wordWrap() || !l->pixmap().isNull() || l->text().isEmpty()) return true;
        return TextWidth(l, l->text()) <= l->contentsRect().width();
    }
    return true;
}

std::vector<QWidget*> FitCaptions(QWidget* root, int minimumPixelSize)
{
    // Before the window is first shown its controls have their sizes but have
    // not yet been told so; a group that places its items on a resize must do
    // that now, or the items would be measured at their default size.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->testAttribute(Qt::WA_PendingResizeEvent)) continue;
        QResizeEvent resize(w->size(), QSize());
        QCoreApplication::sendEvent(w, &resize);
    }

    // Controls that shrink together: the radio buttons of one group, the
    // labels of one group box; everything else on its own.
    QMap<QPair<QObject*, QString>, std::vector<QWidget*>> sets;
    std::vector<std::vector<QWidget*>> singles;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const bool inGroup = qobject_cast<QGroupBox*>(w->parentWidget()) != nullptr;
        if (qobject_cast<QRadioButton*>(w) || (qobject_cast<QLabel*>(w) && inGroup))
            sets[{w->parent(), QString::fromLatin1(w->metaObject()->className())}].push_back(w);
        else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w))
            singles.push_back({w});
    }
    for (auto& s : sets) singles.push_back(s);

    std::vector<QWidget*> shrunk;
    for (const auto& set : singles) {
        const auto allFit = [&] { return std::all_of(set.begin(), set.end(), CaptionFits); };
        if (allFit()) continue;
        int px = set.front()->font().pixelSize();
        if (px <= 0) continue; // a face given in points is left alone
        while (px > minimumPixelSize && !allFit()) {
            --px;
            for (QWidget* w : set) SetPixelSize(w, px);
        }
        shrunk.insert(shrunk.end(), set.begin(), set.end());
    }
    return shrunk;
}

} // namespace vorlo
