#pragma once

#include <QGroupBox>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QLineEdit;
class QRadioButton;

namespace vorlo {

// Names a control (its objectName is how tests and translations find it) and
// puts it at its design place in logical pixels.
template <class W>
W* Put(W* widget, const char* name, int x, int y, int w, int h)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// An up-down: two arrow buttons that move an integer position by one within
// [minimum, maximum], without wrapping. Every arrow click emits Clicked, also
// at an end of the range, so the value handler always runs. Optionally tied to
// an edit that shows the position and takes typed numbers.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(int minimum, int maximum, int position, QWidget* parent);

    int Position() const { return position_; }
    // Bounded to the range; no Clicked.
    void SetPosition(int position);
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }

    void Associate(QLineEdit* edit);

public slots:
    void ClickUp() { Step(+1); }
    void ClickDown() { Step(-1); }

signals:
    void Clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int delta);
    void ShowInBuddy();

    int minimum_;
    int maximum_;
    int position_;
    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* buddy_ = nullptr;
};

// A captioned group of exclusive radio buttons addressed by item index; -1 is
// "nothing selected". Clicked is emitted for the user's clicks only, the
// programmatic index changes leave the handlers to the caller.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QStringList& items, QWidget* parent);

    int ItemIndex() const;
    // An index beyond the last item selects the last one; a negative one clears.
    void SetItemIndex(int index);
    int Count() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* Button(int index) const { return buttons_.at(static_cast<size_t>(index)); }

signals:
    void Clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutItems();

    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
};

// A display-only track bar with a selection band. Like the toolkit control it
// stands for, it refuses a maximum below its minimum and a minimum above its
// maximum, and keeps the position inside the range.
class LevelBar : public QWidget {
    Q_OBJECT
public:
    LevelBar(int minimum, int maximum, QWidget* parent);

    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    int Position() const { return position_; }
    int SelStart() const { return selStart_; }
    int SelEnd() const { return selEnd_; }

    void SetMinimum(int value);
    void SetMaximum(int value);
    void SetPosition(int value);
    void SetSelStart(int value);
    void SetSelEnd(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int XFor(int value, int left, int width) const;

    int minimum_;
    int maximum_;
    int position_;
    int selStart_ = 0;
    int selEnd_ = 0;
};

// A push button with a picture beside or above its caption.
class BitButton : public QToolButton {
    Q_OBJECT
public:
    BitButton(const QIcon& icon, QWidget* parent);
};

} // namespace vorlo
