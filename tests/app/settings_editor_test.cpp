/*
 * Tests the settings editor: how controls turn into text and into the 16-byte block, and how the
 * block reaches the controls, the store and the settings file. Controls and block are separate
 * states. A click changes only the controls, and set_var() takes them into the block, as saving
 * also does before its dialog result counts. Loading and the start-up fill the controls from a
 * block. File dialogs are answered from a list in the test's UI object, and an empty list means
 * cancelled.
 */
#include "tests/app/app_test_support.h"

#include "settings/settings_file.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

// The C locale gives a decimal point wherever the tests run. It is set before a window exists,
// since a default QLocale takes the setting in force when it is created, and it is put back so
// that other tests are not affected.
class SettingsEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPreferences();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// The sign picks the arrow and the amount gives the number of clicks. Real button clicks are used
// so that the control's own limits and handlers take part, which SetPosition alone would not show.
void Click(UpDown* ud, int times)
{
    QToolButton* arrow = ud->findChild<QToolButton*>(times > 0 ? "up" : "down");
    for (int i = 0; i < std::abs(times); ++i) arrow->click();
}

QString Text(SimWindow& w, const char* edit) { return w.Find<QLineEdit>(edit)->text(); }

// One row: a control set to a start position, the clicks on it, and the position and text expected
// afterwards.
struct UpDownCase {
    const char* scenario;
    const char* upDown;
    int start;
    int clicks; // positive: up arrow, negative: down arrow
    const char* edit;
    const char* text;
    int position;
};

TEST_F(SettingsEditorTest, arrowClicks_moveByOneWithinRangeAndWriteValueText)
{
    // The texts are scaled positions: blink counts tenths of a second (25 is 2.5s), dynamic time
    // counts 10 ms (500 is 5000ms) and the switch-off level counts half percents (199 is 99.5%).
    // Clicks beyond an end are ignored, so 2 with five clicks down stops at 1.
    const UpDownCase table[] = {
        {"delta step 0", "udDeltaDigits", 1, -1, "edDeltaDigits", "8 / 16 / 32", 0},
        {"delta step 15", "udDeltaDigits", 14, 1, "edDeltaDigits", "128 / 256 / 512", 15},
        {"delta stops at its end", "udDeltaDigits", 15, 3, "edDeltaDigits", "128 / 256 / 512", 15},
        {"blink 1.0 s", "udBlink", 9, 1, "edBlink", "1.0s", 10},
        {"blink 2.5 s", "udBlink", 24, 2, "edBlink", "2.5s", 25},
        {"blink stops at 0.1 s", "udBlink", 1, -1, "edBlink", "0.1s", 1},
        {"dynamic time 5000 ms", "udDynamisch", 499, 1, "edDynamisch", "5000ms", 500},
        {"dynamic time 10 ms", "udDynamisch", 2, -5, "edDynamisch", "10ms", 1},
        {"switch-off level 70 %", "udOff", 141, -1, "edOff", "70%", 140},
        {"switch-off level at its top", "udOff", 199, 1, "edOff", "99.5%", 199},
    };
    for (const UpDownCase& c : table) {
        // A new window for each row keeps positions and limits from carrying over.
        SimWindow w(Adapters({}));
        auto* ud = w.Find<UpDown>(c.upDown);
        ud->SetPosition(c.start);
        Click(ud, c.clicks);
        EXPECT_EQ(ud->Position(), c.position) << c.scenario;
        EXPECT_EQ(Text(w, c.edit), QString::fromUtf8(c.text)) << c.scenario;
    }
}

// Levels are positions in half percents, so 138 stands for 69%.
struct LevelCase {
    const char* scenario;
    int on;
    int off;
    const char* upDown;
    int clicks;
    int onAfter;
    int offAfter;
    const char* onText;
    const char* offText;
};

// The rule is on <= off - 2, two half percents being one percent. Lowering off from 160 to 140
// drags on from 150 to 138, but raising off to 105 leaves on at 50. On itself cannot be clicked
// past the limit: with off at 100 it stays at 98. Off goes no lower than 2, which leaves room for
// on at 0.
TEST_F(SettingsEditorTest, levelLimit_keepsSwitchOnAtLeastOnePercentBelowSwitchOff)
{
    const LevelCase table[] = {
        {"lowering off pushes on down", 150, 160, "udOff", -20, 138, 140, "69%", "70%"},
        {"off at its minimum forces on to 0", 0, 3, "udOff", -1, 0, 2, "0%", "1%"},
        {"on stops two below off", 98, 100, "udOn", 1, 98, 100, "49%", "50%"},
        {"on rises freely below the limit", 90, 100, "udOn", 1, 91, 100, "45.5%", "50%"},
        {"raising off leaves on alone", 50, 100, "udOff", 5, 50, 105, "25%", "52.5%"},
    };
    for (const LevelCase& c : table) {
        SimWindow w(Adapters({}));
        w.Find<UpDown>("udOff")->SetPosition(c.off);
        w.Find<UpDown>("udOn")->SetPosition(c.on);
        // The positions were set by code, so the handler is run by hand once to bring the pair in
        // line with the limit before the clicks begin.
        w.form().udOffClick();
        Click(w.Find<UpDown>(c.upDown), c.clicks);
        EXPECT_EQ(w.Find<UpDown>("udOn")->Position(), c.onAfter) << c.scenario;
        EXPECT_EQ(w.Find<UpDown>("udOff")->Position(), c.offAfter) << c.scenario;
        EXPECT_EQ(Text(w, "edOn"), QString::fromUtf8(c.onText)) << c.scenario;
        EXPECT_EQ(Text(w, "edOff"), QString::fromUtf8(c.offText)) << c.scenario;
    }
}

// Both positions end on a fraction, as a whole number would show no separator: 25 halves is 12,5%
// and 15 tenths is 1.5s. The level follows the locale, the blink time does not.
TEST_F(SettingsEditorTest, germanLocale_writesLevelsWithCommaButBlinkWithPoint)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SimWindow w(Adapters({}));
    w.Find<UpDown>("udOff")->SetPosition(26);
    Click(w.Find<UpDown>("udOff"), -1);
    w.Find<UpDown>("udBlink")->SetPosition(14);
    Click(w.Find<UpDown>("udBlink"), 1);
    EXPECT_EQ(Text(w, "edOff"), QStringLiteral("12,5%"));
    EXPECT_EQ(Text(w, "edBlink"), QStringLiteral("1.5s"));
}

TEST_F(SettingsEditorTest, doubleClickOnDynamicTime_resetsItTo150ms)
{
    SimWindow w(Adapters({}));
    QLineEdit* edit = w.Find<QLineEdit>("edDynamisch");
    const QPointF at(5, 5);
    // The event is sent to the edit itself, so it arrives without a real mouse or window focus.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, edit->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &dbl);
    // Position 15 counts steps of 10 ms, hence 150ms.
    EXPECT_EQ(w.Find<UpDown>("udDynamisch")->Position(), 15);
    EXPECT_EQ(edit->text(), QStringLiteral("150ms"));
}

// Flip-flop needs neither the dynamic time nor the output logic, dynamic needs both, and static
// needs only the logic. The window must be shown first, because isVisible() is false for any child
// of a hidden window.
TEST_F(SettingsEditorTest, functionChoice_showsDynamicTimeAndOutputLogicAsItNeeds)
{
    SimWindow w(Adapters({}));
    w.Show();
    auto* taster = w.Find<RadioGroup>("rgTaster");
    auto* ausgang = w.Find<RadioGroup>("rgAusgang");
    ausgang->Button(1)->click();
    taster->Button(2)->click(); // FlipFlop
    EXPECT_FALSE(ausgang->isVisible());
    EXPECT_FALSE(w.Widget("edDynamisch")->isVisible());
    EXPECT_FALSE(w.Widget("udDynamisch")->isVisible());
    w.form().set_var();
    // 0x82 is the output logic in bit 7 (0x80) plus function 2 in the lowest bits. Hiding the
    // group must not lose the choice, which is still 1 when it reappears.
    EXPECT_EQ(w.form().Block()[0], 0x82) << "the hidden output logic is still encoded";
    taster->Button(1)->click(); // Dynamisch
    EXPECT_TRUE(ausgang->isVisible());
    EXPECT_EQ(ausgang->ItemIndex(), 1);
    EXPECT_TRUE(w.Widget("edDynamisch")->isVisible());
    EXPECT_TRUE(w.Widget("udDynamisch")->isVisible());
    taster->Button(0)->click(); // Statisch
    EXPECT_TRUE(ausgang->isVisible());
    EXPECT_FALSE(w.Widget("edDynamisch")->isVisible());
}

TEST_F(SettingsEditorTest, deltaEvaluationChecked_swapsLevelGroupsAndKeepsLevels)
{
    // Set before the window is built, because that is when the preferences are read.
    SetPreference("Admin", 1);
    SimWindow w(Adapters({}));
    w.Show();
    w.Find<UpDown>("udOff")->SetPosition(100);
    w.Find<UpDown>("udOn")->SetPosition(90);
    w.Find<QCheckBox>("cbDeltaTast")->click();
    EXPECT_FALSE(w.Widget("gbOn")->isVisible());
    EXPECT_FALSE(w.Widget("gbOff")->isVisible());
    EXPECT_TRUE(w.Widget("gbDeltaDigits")->isVisible());
    w.form().set_var();
    // Bit 6 of byte 0 carries the delta evaluation. The two level bytes keep 90 and 100 although
    // their groups are hidden, so switching back restores them.
    EXPECT_EQ(w.form().Block()[0] & 0x40, 0x40);
    EXPECT_EQ(w.form().Block()[6], 90);
    EXPECT_EQ(w.form().Block()[7], 100);
    w.Find<QCheckBox>("cbDeltaTast")->click();
    EXPECT_TRUE(w.Widget("gbOn")->isVisible());
    EXPECT_FALSE(w.Widget("gbDeltaDigits")->isVisible());
}

TEST_F(SettingsEditorTest, storedBlock_isShownInEveryControl)
{
    // Output 0xFF, DynTime 155, LED1Logic with blink, On 150 over Off 100,
    // vibration 2, brightness 1..4 bounded, FlashTime 15, LG1 bit 7, reaction 7.
    const SettingsBlock block{0xFF, 0x00, 155, 0x81, 0x02, 0x40, 150, 100,
                              0x02, 1,    4,   9,    15,   0x81, 0x40, 7};
    // The block is stored as one preference per byte, under the keys "0" to "15".
    for (int i = 0; i < 16; ++i) SetPreference(QString::number(i), block[static_cast<size_t>(i)]);
    SimWindow w(Adapters({}));
    w.Show();
    EXPECT_EQ(w.Find<RadioGroup>("rgTaster")->ItemIndex(), 2);
    EXPECT_EQ(w.Find<RadioGroup>("rgAusgang")->ItemIndex(), 1);
    EXPECT_TRUE(w.Find<QCheckBox>("cbDeltaTast")->isChecked());
    EXPECT_TRUE(w.Widget("gbDeltaDigits")->isVisible());
    // Byte 0 is 0xFF here: bits 2 to 5 hold the delta step, 15, and the function in the lowest two
    // bits reads 3, which is shown as the last choice, 2.
    EXPECT_EQ(Text(w, "edDeltaDigits"), QStringLiteral("128 / 256 / 512"));
    EXPECT_EQ(Text(w, "edDynamisch"), QStringLiteral("150ms"));
    EXPECT_EQ(w.Find<UpDown>("udOff")->Position(), 100);
    // The stored 150 breaks the level rule, so the control is pulled to 100 - 2 = 98 on display.
    EXPECT_EQ(w.Find<UpDown>("udOn")->Position(), 98);
    EXPECT_EQ(Text(w, "edOn"), QStringLiteral("49%"));
    // The number at the end of a box's name is its bit: 0x81 in byte 3 ticks boxes 0 and 7, 0x40
    // in byte 5 ticks box 6.
    EXPECT_TRUE(w.Find<QCheckBox>("cbLED1_0")->isChecked());
    EXPECT_TRUE(w.Find<QCheckBox>("cbLED1_7")->isChecked());
    EXPECT_TRUE(w.Find<QCheckBox>("cbLED2_1")->isChecked());
    EXPECT_TRUE(w.Find<QCheckBox>("cbLED3_6")->isChecked());
    EXPECT_FALSE(w.Find<QCheckBox>("cbLED3_7")->isChecked());
    EXPECT_EQ(w.Find<RadioGroup>("rgVibration")->ItemIndex(), 0);
    EXPECT_EQ(w.Find<QSlider>("tbLED1")->value(), 1);
    EXPECT_EQ(w.Find<QSlider>("tbLED2")->value(), 4);
    EXPECT_EQ(w.Find<QSlider>("tbLED3")->value(), 4);
    EXPECT_EQ(Text(w, "edBlink"), QStringLiteral("0.1s"));
    EXPECT_TRUE(w.Find<QCheckBox>("cb1_0on")->isChecked());
    EXPECT_TRUE(w.Find<QCheckBox>("cb2_6on")->isChecked());
    EXPECT_EQ(w.Find<RadioGroup>("rgReaction")->ItemIndex(), 2);
    // The block keeps the stored bytes until the controls are taken in.
    EXPECT_EQ(w.form().Block(), block);
    w.form().set_var();
    // What the controls could not show is lost here. Byte 0 becomes 0x80 + 0x40 + 15 * 4 + 2 =
    // 0xFE, and times fall to whole steps of 10 (155 to 150, 15 to 10). Brightness 9 is cut to 4,
    // bit 7 of byte 13 goes, and reaction 7 becomes 2.
    const SettingsBlock normalised{0xFE, 0x00, 150, 0x81, 0x02, 0x40, 98, 100,
                                   0x00, 1,    4,   4,    10,   0x01, 0x40, 2};
    EXPECT_EQ(w.form().Block(), normalised);
}

TEST_F(SettingsEditorTest, zeroBlockSavedThenLoaded_roundTripsThroughTheDialogs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("taster.ini");
    SimWindow w(Adapters({}));
    w.Show();
    w.Find<QLineEdit>("edComment")->setText(QStringLiteral("Tür links"));
    w.ui().fileAnswers.push_back(path);
    w.Find<QToolButton>("bbSave")->click();
    ASSERT_EQ(w.ui().dialogs.size(), 1u);
    EXPECT_EQ(w.ui().dialogs[0].name, QStringLiteral("dlgSave"));
    EXPECT_TRUE(w.ui().dialogs[0].save);
    EXPECT_EQ(w.ui().dialogs[0].Filters(), QStringList{"Einstellungen (*.ini)"});
    EXPECT_EQ(w.ui().dialogs[0].defaultSuffix, QStringLiteral("ini"));
    EXPECT_TRUE(w.ui().errors.empty());
    // Saving does not write the zero block as it was. The controls cannot go below their minimum,
    // so it gains 10 for dynamic time and blink, 2 for the switch-off level and 1 for each
    // brightness.
    const SettingsBlock saved{0, 0, 10, 0, 0, 0, 0, 2, 0, 1, 1, 1, 10, 0, 0, 0};
    EXPECT_EQ(w.form().Block(), saved);

    // Change the editor, then load the file back.
    w.Find<RadioGroup>("rgTaster")->Button(1)->click();
    // Function, box and comment are all changed and taken into the block, so the checks after
    // loading can pass only if the file's contents replaced them.
    w.Find<QCheckBox>("cbLED2_3")->click();
    w.Find<QLineEdit>("edComment")->setText(QStringLiteral("anders"));
    w.form().set_var();
    w.ui().fileAnswers.push_back(path);
    w.Find<QToolButton>("bbLoad")->click();
    ASSERT_EQ(w.ui().dialogs.size(), 2u);
    EXPECT_EQ(w.ui().dialogs[1].name, QStringLiteral("dlgOpen"));
    EXPECT_FALSE(w.ui().dialogs[1].save);
    EXPECT_TRUE(w.ui().dialogs[1].mustExist);
    // The open dialog lists the same filter twice, and the test holds it to that.
    EXPECT_EQ(w.ui().dialogs[1].Filters(),
              (QStringList{"Einstellungen (*.ini)", "Einstellungen (*.ini)"}));
    EXPECT_EQ(w.form().Block(), saved);
    EXPECT_EQ(Text(w, "edComment"), QStringLiteral("Tür links"));
    EXPECT_EQ(w.Find<RadioGroup>("rgTaster")->ItemIndex(), 0);
    EXPECT_FALSE(w.Find<QCheckBox>("cbLED2_3")->isChecked());
}

// No file name is queued, so the dialog counts as cancelled. The controls are taken in all the
// same, and closing then stores the result. The zero block shows blink at its minimum 1; four
// clicks make 5, and the byte holds 5 * 10 = 50.
TEST_F(SettingsEditorTest, saveCancelled_stillTakesControlsIntoBlock)
{
    SimWindow w(Adapters({}));
    w.Show();
    Click(w.Find<UpDown>("udBlink"), 4);
    w.Find<QToolButton>("bbSave")->click();
    EXPECT_EQ(w.form().Block()[12], 50);
    w.form().close();
    EXPECT_EQ(StoredPreference("12")->toInt(), 50);
}

TEST_F(SettingsEditorTest, fileThatCannotBeWrittenOrRead_showsErrorNamingItAndChangesNothing)
{
    QTemporaryDir dir;
    // The folder does not exist, so the same path fails for writing and for reading.
    const QString missingFolder = dir.filePath("nicht-da/taster.ini");
    SimWindow w(Adapters({}));
    w.Show();
    w.ui().fileAnswers.push_back(missingFolder);
    w.Find<QToolButton>("bbSave")->click();
    ASSERT_EQ(w.ui().errors.size(), 1u);
    EXPECT_TRUE(w.ui().errors[0].contains(missingFolder)) << w.ui().errors[0].toStdString();
    EXPECT_FALSE(QFile::exists(missingFolder));

    // Taken after the failed save, since saving has already moved the controls into the block; an
    // earlier copy could differ for that reason alone.
    const SettingsBlock before = w.form().Block();
    w.Find<QLineEdit>("edComment")->setText(QStringLiteral("bleibt"));
    w.ui().fileAnswers.push_back(missingFolder);
    w.Find<QToolButton>("bbLoad")->click();
    // The errors add up over the whole test, so the load's message is the second.
    ASSERT_EQ(w.ui().errors.size(), 2u);
    EXPECT_TRUE(w.ui().errors[1].contains(missingFolder)) << w.ui().errors[1].toStdString();
    EXPECT_EQ(w.form().Block(), before);
    EXPECT_EQ(Text(w, "edComment"), QStringLiteral("bleibt"));
}

} // namespace
} // namespace vorlo::test
