// The window through a screen reader's eyes: what it names and what its
// actions do.

#include "tests/app/service_test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QGroupBox>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
    void TearDown() override { ClearPreferences(); }
};

void Toggle(QWidget* button)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    ASSERT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

TEST_F(AccessibilityTest, toggleOfACheckableButton_doesWhatAClickDoes)
{
    SimWindow w(ServiceDevice());
    ConnectServiceWindow(w);

    // The poll button: toggled on, polling runs and the window is locked;
    // toggled off, it stops and the controls come back.
    Toggle(w.Widget("sbAbfrage"));
    EXPECT_TRUE(w.form().Timer1->isActive());
    EXPECT_FALSE(w.Widget("bbRead")->isEnabled());
    EXPECT_FALSE(w.Widget("gbLED")->isEnabled());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(w.Widget("sbAbfrage"))->state().checked);
    Toggle(w.Widget("sbAbfrage"));
    EXPECT_FALSE(w.form().Timer1->isActive());
    EXPECT_TRUE(w.Widget("bbRead")->isEnabled());
    EXPECT_TRUE(w.Widget("gbLED")->isEnabled());

    // A check box with a handler: the delta evaluation swaps the level groups.
    ASSERT_FALSE(w.Find<QCheckBox>("cbDeltaTast")->isChecked());
    Toggle(w.Widget("cbDeltaTast"));
    EXPECT_TRUE(w.Widget("gbDeltaDigits")->isVisible());
    EXPECT_FALSE(w.Widget("gbOn")->isVisible());
}

TEST_F(AccessibilityTest, everyButtonWithoutCaption_isNamedByItsHint)
{
    for (const char* language : {"de", "en"}) {
        SimWindow w(Adapters({{5, 1001}}), language);
        w.Show();
        // The buttons that show only a picture; the arrows of the up-downs
        // are named by the arrow.
        for (QToolButton* b : w.form().findChildren<QToolButton*>()) {
            if (b->toolButtonStyle() != Qt::ToolButtonIconOnly || b->arrowType() != Qt::NoArrow) continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
            ASSERT_NE(iface, nullptr);
            const QString name = iface->text(QAccessible::Name);
            EXPECT_FALSE(name.isEmpty()) << language << " " << b->objectName().toStdString();
            if (!b->toolTip().isEmpty()) EXPECT_EQ(name, b->toolTip()) << language << " " << b->objectName().toStdString();
        }
        EXPECT_EQ(QAccessible::queryAccessibleInterface(w.Widget("sbAbfrage"))->text(QAccessible::Name),
                  w.Widget("sbAbfrage")->toolTip());
    }
}

} // namespace
} // namespace vorlo::test
