/*
 * Wraps checkable buttons in an accessible interface of their own, so that press and toggle from a
 * screen reader both end in click(). Factory is registered with Qt once and returns null for an
 * object that is not a checkable button, which leaves it to Qt's other factories. CheckableButton
 * copies nothing: it asks the widget for its name and checked state at each query.
 */
#include "app/button_accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QRadioButton>

namespace vorlo {

namespace {

QAccessible::Role RoleOf(const QAbstractButton* b)
{
    if (qobject_cast<const QCheckBox*>(b)) return QAccessible::CheckBox;
    if (qobject_cast<const QRadioButton*>(b)) return QAccessible::RadioButton;
    return QAccessible::Button;
}

class CheckableButton final : public QAccessibleWidget {
public:
    explicit CheckableButton(QAbstractButton* b) : QAccessibleWidget(b, RoleOf(b)) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        QString name = widget()->accessibleName();
        // The mnemonic mark is dropped so that it is not read aloud: "&Test" becomes "Test".
        if (name.isEmpty()) name = Button()->text().remove(QLatin1Char('&'));
        // A button with only a picture is known by its hint.
        if (name.isEmpty()) name = widget()->toolTip();
        return name;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Button()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction() || action == toggleAction()) {
            if (Button()->isEnabled()) Button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    auto* b = qobject_cast<QAbstractButton*>(object);
    // This is asked when the interface is first requested, and Qt keeps what it gets, so
    // setCheckable belongs right after the button is made.
    if (b == nullptr || !b->isCheckable()) return nullptr;
    return new CheckableButton(b);
}

} // namespace

void InstallButtonAccessibility()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
}

} // namespace vorlo
