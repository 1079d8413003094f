// The window through a screen reader's eyes: what it names and what its
// actions do.

#include "tests/app/service_test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QGroupBox>
#include <QSet>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

// The preferences live outside the window and outlast it, so they are wiped before each test, to
// give every window the same start, and again afterwards, so that nothing a test stored reaches
// the next one.
class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
    void TearDown() override { ClearPreferences(); }
};

// Works the button through its accessibility interface alone, without click(), so the expectations
// that follow show that the action reaches the same handlers. A failed ASSERT ends this helper,
// not the test that called it.
void Toggle(QWidget* button)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    // doAction returns nothing, so an action the button does not offer would go unnoticed; the
    // list of names is asked first.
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
    // The state a screen reader speaks is checked apart from the timer: polling could run while
    // the button is still announced as not pressed.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(w.Widget("sbAbfrage"))->state().checked);
    Toggle(w.Widget("sbAbfrage"));
    EXPECT_FALSE(w.form().Timer1->isActive());
    EXPECT_TRUE(w.Widget("bbRead")->isEnabled());
    EXPECT_TRUE(w.Widget("gbLED")->isEnabled());

    // A check box with a handler: the delta evaluation swaps the level groups.
    ASSERT_FALSE(w.Find<QCheckBox>("cbDeltaTast")->isChecked());
    // A toggle depends on the state it starts from, hence the ASSERT before it: starting checked,
    // the same call would take the window the other way.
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
            // Only picture buttons go on from here. A button with text already has its caption as
            // a name, and an arrow button has no hint to compare with.
            if (b->toolButtonStyle() != Qt::ToolButtonIconOnly || b->arrowType() != Qt::NoArrow) continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
            ASSERT_NE(iface, nullptr);
            const QString name = iface->text(QAccessible::Name);
            EXPECT_FALSE(name.isEmpty()) << language << " " << b->objectName().toStdString();
            // Without a hint any name will do, as long as there is one; with a hint the two must
            // be equal, in the window's language.
            if (!b->toolTip().isEmpty()) {
                EXPECT_EQ(name, b->toolTip()) << language << " " << b->objectName().toStdString();
            }
        }
        // Checked directly as well, since the loop would pass over this button in silence if its
        // style or type changed.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(w.Widget("sbAbfrage"))->text(QAccessible::Name),
                  w.Widget("sbAbfrage")->toolTip());
    }
}

TEST_F(AccessibilityTest, ledMatrix_everyBoxAndSliderSaysItsRowAndColumn)
{
    const struct {
        const char* language;
        const char* firstColour;  // cbLED1_0
        const char* rowTwoOfBlink; // cb2_5on
        const char* redBrightness; // tbLED1
    } cases[] = {
        {"de", "Taster Ein: LED rot", "Eingang#2: LED-Reihe 2 aktiv", "Helligkeit: LED rot"},
        {"en", "Button on: red LED", "Input #2: LED row 2 active", "Brightness: red LED"},
    };
    for (const auto& c : cases) {
        SimWindow w(Adapters({{5, 1001}}), c.language);
        w.Show();
        // Returns a std::string, so that comparing it with the table's char pointers compares the
        // text and not the addresses.
        const auto name = [](QWidget* control) {
            return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).toStdString();
        };
        EXPECT_EQ(name(w.Widget("cbLED1_0")), c.firstColour);
        EXPECT_EQ(name(w.Widget("cb2_5on")), c.rowTwoOfBlink);
        EXPECT_EQ(name(w.Widget("tbLED1")), c.redBrightness);
        // No two controls of the matrix sound alike.
        QSet<QString> names;
        int controls = 0;
        for (QWidget* control : w.Widget("gbLED")->findChildren<QWidget*>()) {
            // findChildren also yields labels, frames and nested groups; only check boxes and
            // sliders count as controls of the matrix.
            if (!qobject_cast<QCheckBox*>(control) && !qobject_cast<QSlider*>(control)) continue;
            ++controls;
            const QString n = QString::fromStdString(name(control));
            EXPECT_FALSE(n.isEmpty()) << c.language << " " << control->objectName().toStdString();
            names.insert(n);
        }
        // The set swallows repeats: ten controls of which two share a name would leave nine names,
        // and the sizes would differ.
        EXPECT_EQ(names.size(), controls) << c.language;
    }
}

} // namespace
} // namespace vorlo::test
