/*
 * Small input and display controls on top of Qt widgets. In the up-down, arrow clicks and calls
 * from code both pass through SetPosition, which bounds the value and writes it to the tied edit,
 * while typed text changes the position alone. The radio group uses its item indices as button
 * ids, so the selection is read straight from the button group. The level bar keeps plain integers
 * and maps them to pixels only while painting.
 */
#include "app/widgets.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QResizeEvent>

#include <algorithm>

namespace vorlo {

UpDown::UpDown(int minimum, int maximum, int position, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), position_(minimum),
      up_(new QToolButton(this)), down_(new QToolButton(this))
{
    up_->setObjectName("up");
    down_->setObjectName("down");
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    // Holding an arrow repeats the click, as a native up-down does.
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, &UpDown::ClickUp);
    connect(down_, &QToolButton::clicked, this, &UpDown::ClickDown);
    // Goes through the setter so that a start value outside the range is bounded too; no edit is
    // tied yet, so nothing is shown.
    SetPosition(position);
}

void UpDown::SetPosition(int position)
{
    position_ = std::clamp(position, minimum_, maximum_);
    ShowInBuddy();
}

// Overwrites the edit's text with the current position at once. The edit is kept as a plain
// pointer, so it must live as long as the position can change.
void UpDown::Associate(QLineEdit* edit)
{
    buddy_ = edit;
    ShowInBuddy();
    // A number typed into the edit becomes the position the next arrow click
    // starts from; text that is no number leaves the position alone.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited reports only the user's typing, so the setText in ShowInBuddy does not come
        // back here. The typed text stays as it is even when the position is bounded: with a range
        // of 0 to 10, typing 25 stores 10, and the next click up writes 10 into the edit.
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (ok) position_ = std::clamp(value, minimum_, maximum_);
    });
}

void UpDown::Step(int delta)
{
    // The position is moved before the signal, so a handler of Clicked already reads the new
    // value.
    SetPosition(position_ + delta);
    emit Clicked();
}

void UpDown::ShowInBuddy()
{
    if (buddy_ != nullptr) buddy_->setText(QString::number(position_));
}

void UpDown::resizeEvent(QResizeEvent* event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    up_->setGeometry(0, 0, w, h / 2);
    // The lower arrow takes the odd pixel: a height of 25 gives 12 above and 13 below.
    down_->setGeometry(0, h / 2, w, h - h / 2);
}

RadioGroup::RadioGroup(const QStringList& items, QWidget* parent)
    : QGroupBox(parent), group_(new QButtonGroup(this))
{
    int id = 0;
    for (const QString& text : items) {
        auto* b = new QRadioButton(text, this);
        b->setObjectName(QStringLiteral("item%1").arg(id));
        // Ids count up from 0 in step with buttons_, which lets checkedId serve as the item index;
        // it is -1 when nothing is checked.
        group_->addButton(b, id++);
        buttons_.push_back(b);
    }
    // idClicked stays silent on setChecked, so SetItemIndex does not emit Clicked.
    connect(group_, &QButtonGroup::idClicked, this, [this](int) { emit Clicked(); });
}

int RadioGroup::ItemIndex() const { return group_->checkedId(); }

void RadioGroup::SetItemIndex(int index)
{
    if (buttons_.empty()) return;
    if (index < 0) {
        // An exclusive group refuses to uncheck its last button.
        group_->setExclusive(false);
        for (QRadioButton* b : buttons_) b->setChecked(false);
        // Exclusive again, or the user could check several items at once.
        group_->setExclusive(true);
        return;
    }
    index = std::min(index, Count() - 1);
    buttons_[static_cast<size_t>(index)]->setChecked(true);
}

void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    LayoutItems();
}

void RadioGroup::LayoutItems()
{
    if (buttons_.empty()) return;
    // The items share the client area evenly, top to bottom.
    const int top = fontMetrics().height() + 1;
    const int bottom = 3;
    // With a height of 100, a top of 17 and four items, each slot is (100 - 17 - 3) / 4 = 20
    // pixels. A button 16 high is then centred 2 pixels into its slot.
    const int slot = std::max(1, (height() - top - bottom) / Count());
    for (int i = 0; i < Count(); ++i) {
        QRadioButton* b = buttons_[static_cast<size_t>(i)];
        const int h = std::min(slot, b->sizeHint().height());
        b->setGeometry(8, top + i * slot + (slot - h) / 2, width() - 12, h);
    }
}

LevelBar::LevelBar(int minimum, int maximum, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), position_(minimum)
{
}

// A value above the maximum is ignored, so the order of calls matters when the whole range moves:
// from 0..10 to 20..30 the maximum must be set first, or the new minimum is dropped.
void LevelBar::SetMinimum(int value)
{
    if (value > maximum_) return;
    minimum_ = value;
    position_ = std::max(position_, minimum_);
    update();
}

void LevelBar::SetMaximum(int value)
{
    if (value < minimum_) return;
    maximum_ = value;
    position_ = std::min(position_, maximum_);
    update();
}

void LevelBar::SetPosition(int value)
{
    position_ = std::clamp(value, minimum_, maximum_);
    update();
}

// The selection ends are stored unbounded and limited only when drawn, so they may be set before
// the range that fits them.
void LevelBar::SetSelStart(int value)
{
    selStart_ = value;
    update();
}

void LevelBar::SetSelEnd(int value)
{
    selEnd_ = value;
    update();
}

// Maps a value to a pixel, rounded to the nearest. In a range of 0 to 200, the value 50 with left
// 10 and width 180 gives 10 + 45 = 55. An empty range returns the left edge, which avoids dividing
// by zero.
int LevelBar::XFor(int value, int left, int width) const
{
    if (maximum_ <= minimum_) return left;
    const double f = static_cast<double>(std::clamp(value, minimum_, maximum_) - minimum_) /
                     static_cast<double>(maximum_ - minimum_);
    return left + static_cast<int>(f * width + 0.5);
}

void LevelBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const int margin = 10;
    const int left = margin;
    const int span = width() - 2 * margin;
    const int grooveY = height() / 2 - 6;

    // Groove.
    p.setPen(pal.color(QPalette::Mid));
    p.setBrush(pal.color(QPalette::Base));
    p.drawRoundedRect(QRectF(left - 2, grooveY, span + 4, 6), 2, 2);

    // Selection band between the two thresholds.
    if (selEnd_ > selStart_) {
        const int x0 = XFor(selStart_, left, span);
        const int x1 = XFor(selEnd_, left, span);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 120, 215, isEnabled() ? 255 : 170));
        // At least one pixel wide, so that two close thresholds falling on the same pixel still
        // show.
        p.drawRect(QRectF(x0, grooveY + 1, std::max(1, x1 - x0), 4));
    }

    // Ticks every tenth of the range.
    p.setPen(pal.color(QPalette::Mid));
    for (int i = 0; i <= 10; ++i) {
        // Multiplying before dividing keeps the ticks evenly spread: for a span of 185, tick 3 is
        // at 55, not at 3 * 18 = 54.
        const int x = left + span * i / 10;
        p.drawLine(x, height() - 7, x, height() - 3);
    }

    // Thumb.
    const int x = XFor(position_, left, span);
    QPolygonF thumb;
    thumb << QPointF(x - 5, grooveY - 5) << QPointF(x + 5, grooveY - 5)
          << QPointF(x + 5, grooveY + 8) << QPointF(x, grooveY + 13) << QPointF(x - 5, grooveY + 8);
    p.setPen(pal.color(QPalette::Dark));
    p.setBrush(pal.color(QPalette::Button));
    p.drawPolygon(thumb);
}

BitButton::BitButton(const QIcon& icon, QWidget* parent) : QToolButton(parent)
{
    setIcon(icon);
    setIconSize(QSize(24, 24));
    setFocusPolicy(Qt::StrongFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

} // namespace vorlo
