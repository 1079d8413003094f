// Where a control draws its text, and whether ink is there.

#include "tests/app/text_ink.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QToolButton>

#include <cmath>
#include <map>
#include <optional>

namespace vorlo::test {
namespace {

struct TextPlace {
    QString text;  // as drawn, without accelerator marks
    QRect region;  // where it is drawn, in the control's coordinates
};

QString Plain(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// The text a control shows and where; no text for controls that have none.
std::optional<TextPlace> PlaceOfText(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal) return std::nullopt;
        // Inside the frame; the cursor is left out (no focus while grabbed).
        return TextPlace{e->text(), e->rect().adjusted(2, 2, -2, -2)};
    }
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull() || l->textFormat() == Qt::RichText) return std::nullopt;
        return TextPlace{Plain(l->text()), l->contentsRect()};
    }
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        if (c->currentText().isEmpty()) return std::nullopt;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        return TextPlace{c->currentText(), field};
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty()) return std::nullopt;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        return TextPlace{Plain(g->title()), label.adjusted(0, 0, 0, 0)};
    }
    const bool radio = qobject_cast<const QRadioButton*>(w) != nullptr;
    if (radio || qobject_cast<const QCheckBox*>(w)) {
        auto* b = static_cast<const QAbstractButton*>(w);
        if (b->text().isEmpty()) return std::nullopt;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const QRect contents =
            b->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b);
        return TextPlace{Plain(b->text()), contents.intersected(b->rect())};
    }
    if (auto* t = qobject_cast<const QToolButton*>(w)) {
        if (t->text().isEmpty() || t->toolButtonStyle() == Qt::ToolButtonIconOnly) return std::nullopt;
        // Under the icon, the caption has the lower half of the button; the
        // icon is narrower than any caption, so it cannot pass for one.
        QRect r = t->rect().adjusted(2, 2, -2, -2);
        if (t->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) r.setTop(t->height() / 2);
        return TextPlace{Plain(t->text()), r};
    }
    return std::nullopt;
}

struct Ink {
    QRect box; // in device pixels
    int pixels = 0;
};

// The pixels in `region` that differ clearly from its commonest colour, the
// background the text is drawn on.
Ink InkIn(const QImage& image, const QRect& region)
{
    std::map<QRgb, int> count;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) ++count[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (const auto& [colour, n] : count)
        if (n > most) most = n, background = colour;
    Ink ink;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                          std::abs(qBlue(p) - qBlue(background));
            // Greyed captions of disabled controls count as text too.
            if (d < 64) continue;
            ink.box |= QRect(x, y, 1, 1);
            ++ink.pixels;
        }
    return ink;
}

} // namespace

std::vector<std::string> MissingTexts(QWidget* root)
{
    std::vector<std::string> missing;
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(root->window())) continue;
        const std::optional<TextPlace> place = PlaceOfText(w);
        if (!place || place->region.isEmpty()) continue;
        const QImage image = w->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        const QRect region =
            QRect(QPoint(qRound(place->region.left() * dpr), qRound(place->region.top() * dpr)),
                  QPoint(qRound((place->region.right() + 1) * dpr) - 1, qRound((place->region.bottom() + 1) * dpr) - 1))
                .intersected(image.rect());
        const QFontMetricsF fm(w->font());
        const qreal wide = std::min(fm.horizontalAdvance(place->text), qreal(place->region.width())) * dpr;
        const qreal tall = fm.capHeight() * dpr;
        const Ink ink = InkIn(image, region);
        if (ink.box.width() < 0.4 * wide || ink.box.height() < 0.6 * tall)
            missing.push_back(w->objectName().toStdString() + " \"" + place->text.toStdString() + "\": ink " +
                              std::to_string(ink.box.width()) + "x" + std::to_string(ink.box.height()) +
                              " px where the text needs about " + std::to_string(qRound(wide)) + "x" +
                              std::to_string(qRound(tall)));
    }
    return missing;
}

} // namespace vorlo::test
