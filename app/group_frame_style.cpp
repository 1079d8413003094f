/*
 * Puts the title of group boxes on the top line of their frame, through a proxy style that answers
 * for both geometry and painting. DrawTitlesOnFrames sets one shared style object on the group
 * boxes found below a root; Qt then asks that object where title, frame and contents lie and has
 * it paint the box. Both overrides start from the same label rectangle, so the gap in the line
 * fits the text. Untitled and flat boxes are passed on to the base style.
 */
#include "app/group_frame_style.h"

#include <QGroupBox>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionGroupBox>

namespace vorlo {

namespace {

// Room between the frame's left corner and the title.
constexpr int kTitleIndent = 4;

class TitleOnFrameStyle final : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (cc != CC_GroupBox || box == nullptr || box->text.isEmpty() || (box->features & QStyleOptionFrame::Flat))
            return QProxyStyle::subControlRect(cc, option, sc, widget);
        const QRect label = Label(*box);
        switch (sc) {
        case SC_GroupBoxLabel:
            return label;
        case SC_GroupBoxFrame:
            // The offset is counted from the top of a rectangle that starts at y 0: a label 16
            // high has its centre at 7, so the frame begins 7 pixels down.
            return option->rect.adjusted(0, label.center().y(), 0, 0);
        case SC_GroupBoxContents:
            return option->rect.adjusted(3, label.bottom() + 1, -3, -3);
        default:
            return QProxyStyle::subControlRect(cc, option, sc, widget);
        }
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
        if (cc != CC_GroupBox || box == nullptr || box->text.isEmpty() || (box->features & QStyleOptionFrame::Flat) ||
            (box->subControls & SC_GroupBoxCheckBox)) {
            QProxyStyle::drawComplexControl(cc, option, painter, widget);
            return;
        }
        const QRect label = subControlRect(cc, option, SC_GroupBoxLabel, widget);
        const QRect frame = subControlRect(cc, option, SC_GroupBoxFrame, widget);
        painter->save();
        // The line stops short of the title on both sides. Drawn here: some
        // styles' frame primitive moves itself below the title again.
        painter->setClipRegion(QRegion(box->rect) - label.adjusted(-2, 0, 2, 0));
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(box->palette.color(QPalette::Window).darker(135), 1));
        painter->setBrush(box->palette.color(QPalette::Window).darker(103));
        painter->drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
        // Drawn after restore(), because the clip set above cuts out the label's own area and
        // would swallow the text.
        drawItemText(painter, label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, box->palette,
                     box->state & State_Enabled, box->text,
                     box->textColor.isValid() ? QPalette::NoRole : QPalette::WindowText);
    }

private:
    static QRect Label(const QStyleOptionGroupBox& box)
    {
        const QFontMetrics& fm = box.fontMetrics;
        // The ampersand only marks the shortcut letter and takes no room: "&LED" is measured as
        // "LED".
        const int width = fm.horizontalAdvance(box.text.simplified().remove(QLatin1Char('&'))) + 2;
        return QRect(box.rect.left() + kTitleIndent, box.rect.top(), width, fm.height());
    }
};

QStyle* Style()
{
    // One for the whole run: the widgets that use it never own it.
    static QStyle* style = new TitleOnFrameStyle;
    return style;
}

} // namespace

void DrawTitlesOnFrames(QWidget* root)
{
    // The search goes down through all levels, but leaves out root itself and boxes created later.
    for (QGroupBox* g : root->findChildren<QGroupBox*>()) g->setStyle(Style());
}

} // namespace vorlo
