// A screen too small for the window (a laptop at 150 or 200 % scaling) gets
// the window at the size of its work area with the page scrolled inside it,
// rather than a window whose lower buttons lie below the screen's edge.

#include "app/FormMain.h"
#include "app/window_placement.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace vorlo {

void TForm1::FitToScreen()
{
    const QScreen* s = screen();
    if (s == nullptr || page_ == nullptr) return;
    const QSize frame = frameGeometry().size() - size();
    const QSize room = s->availableGeometry().size() - frame;
    const QSize client = FittedClientSize(page_->size(), room, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    if (client == page_->size()) {
        if (scroller_ != nullptr) {
            scroller_->takeWidget();
            page_->setParent(this);
            page_->move(0, 0);
            page_->show();
            delete scroller_;
            scroller_ = nullptr;
        }
    } else {
        if (scroller_ == nullptr) {
            scroller_ = new QScrollArea(this);
            scroller_->setObjectName(QStringLiteral("PageScroller"));
            scroller_->setFrameShape(QFrame::NoFrame);
            scroller_->setWidgetResizable(false);
            scroller_->setWidget(page_);
            scroller_->show();
        }
        scroller_->setGeometry(QRect(QPoint(0, 0), client));
    }
    setFixedSize(client);
    PlaceOnScreen(this);
}

} // namespace vorlo
