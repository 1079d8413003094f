/*
 * Builds the simulated main window on a made-up set of adapters and checks its state before any
 * connect: places, visibility, texts, value ranges, the English catalogue and what closing it
 * stores. The tests look widgets up by object name and mostly run through tables, so a failure
 * message carries the name concerned. Preferences are the state shared between tests, so they are
 * cleared before each one, and a test that needs one sets it before it constructs the window.
 */
#include "tests/app/app_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

// Chip type 5 and port id 1001; the port id is what the combo box and SelectedPortId must show
// after the start.
const std::string kOneAdapter = Adapters({{5, 1001}});

class StartupTest : public ::testing::Test {
protected:
    // Closing a window stores preferences, so without this a test could start with values left by
    // an earlier one.
    void SetUp() override { ClearPreferences(); }
};

struct Placement {
    const char* name;
    // Left, top, width and height, with the position relative to the widget's parent, as
    // geometry() reports it.
    QRect rect;
};

// The top-level elements at their design places.
TEST_F(StartupTest, topLevelElements_atTheirDesignPlaces)
{
    SimWindow w(kOneAdapter);
    w.Show();
    EXPECT_EQ(w.form().size(), QSize(772, 706));
    // Equal minimum and maximum sizes keep the user from resizing the window, which the fixed
    // places below rely on.
    EXPECT_EQ(w.form().minimumSize(), w.form().maximumSize());
    EXPECT_FALSE(w.form().windowFlags() & Qt::WindowMaximizeButtonHint);
    // gbDeltaDigits overlaps gbOn and gbOff on purpose: it runs from 8 to 209, the left edge of
    // gbOn to the right edge of gbOff (112 + 97). The start state has it hidden and the other two
    // visible.
    const Placement table[] = {
        {"gbPegel", {8, 8, 753, 97}},        {"gbOn", {8, 112, 97, 73}},
        {"gbOff", {112, 112, 97, 73}},       {"gbDeltaDigits", {8, 112, 201, 73}},
        {"rgReaction", {216, 112, 137, 73}}, {"rgVibration", {360, 112, 65, 73}},
        {"gbStatus", {432, 112, 169, 73}},   {"gbVersion", {608, 112, 153, 73}},
        {"rgTaster", {8, 192, 233, 97}},     {"cbDeltaTast", {256, 192, 345, 17}},
        {"lblUpdate", {664, 192, 91, 16}},   {"edDynamisch", {120, 232, 65, 24}},
        {"udDynamisch", {184, 224, 33, 41}}, {"edCountFF", {112, 264, 113, 17}},
        {"rgAusgang", {8, 296, 233, 65}},    {"gbLED", {8, 368, 233, 225}},
        {"Memo1", {248, 216, 513, 225}},     {"pbAktiv", {248, 448, 513, 17}},
        {"gbDongle", {360, 472, 401, 81}},   {"bbTest", {248, 480, 97, 73}},
        {"edComment", {248, 568, 513, 24}},  {"GroupBox1", {8, 600, 265, 97}},
        {"GroupBox3", {288, 600, 353, 97}},  {"gbUpdate", {656, 600, 105, 97}},
    };
    for (const Placement& p : table) {
        QWidget* c = w.Widget(p.name);
        // A missing widget ends the test here because the pointer is used next; a wrong place only
        // records a failure, so the remaining rows are still checked.
        ASSERT_NE(c, nullptr) << p.name;
        EXPECT_EQ(c->geometry(), p.rect) << p.name;
    }
    // The two file buttons sit on their group, given in window coordinates.
    EXPECT_EQ(QRect(w.Widget("bbLoad")->mapTo(&w.form(), QPoint(0, 0)), w.Widget("bbLoad")->size()),
              QRect(24, 624, 105, 65));
    // geometry() would give the place inside the parent, so mapTo adds the offsets up to the form.
    // Seen from the group at (8, 600), this button starts 136 to the right and 24 down.
    EXPECT_EQ(QRect(w.Widget("bbSave")->mapTo(&w.form(), QPoint(0, 0)), w.Widget("bbSave")->size()),
              QRect(144, 624, 113, 65));
}

struct ControlState {
    const char* name;
    // Compared with isVisible(), which is true only when the parents are shown too, so the window
    // must be shown before the table is checked.
    bool visible;
    bool enabled;
};

// Returns void because ASSERT_NE needs it. A missing widget ends only this helper; the calling
// test carries on with its next check.
void ExpectStates(SimWindow& w, const std::vector<ControlState>& table)
{
    for (const ControlState& s : table) {
        QWidget* c = w.Widget(s.name);
        ASSERT_NE(c, nullptr) << s.name;
        EXPECT_EQ(c->isVisible(), s.visible) << s.name;
        EXPECT_EQ(c->isEnabled(), s.enabled) << s.name;
    }
}

TEST_F(StartupTest, firstStartWithOneAdapter_controlsInStartStateAndAdapterSelected)
{
    SimWindow w(kOneAdapter);
    w.Show();
    EXPECT_EQ(w.form().windowTitle(), QStringLiteral("Vorlo-Manager V5.32"));
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Vorlo-Manager"));
    // Visible and enabled are independent here: gbDeltaDigits is hidden yet enabled, while bbRead
    // is visible yet disabled.
    ExpectStates(w, {
                        {"tbLevel", true, false},      {"lblValues", true, true},
                        {"bbKal", false, false},       {"bInfo", false, false},
                        {"cbDeltaTast", false, true},  {"rgVibration", false, true},
                        {"gbDeltaDigits", false, true}, {"gbOn", true, true},
                        {"gbOff", true, true},         {"bbReadVersion", true, false},
                        {"lblUpdate", false, true},    {"edCountFF", false, false},
                        {"pbAktiv", false, false},     {"bbTest", true, false},
                        {"bbRead", true, false},       {"sbAbfrage", true, false},
                        {"bbSend", true, false},       {"bbUpdate", true, true},
                        {"bbConnect", true, true},     {"bbDisconnect", true, true},
                        {"bbSearchCom", true, true},   {"Memo1", true, true},
                        {"imgI1", false, true},        {"imgL1", false, true},
                        {"imgL1ws", false, true},      {"imgT", false, true},
                        {"imgQ", false, true},
                    });
    EXPECT_EQ(w.Find<QLabel>("lblValues")->text(), QStringLiteral("0"));
    EXPECT_EQ(w.Find<QLabel>("lblVersion")->text(), QStringLiteral("V?.?"));
    EXPECT_EQ(w.Find<QLabel>("lblWVer")->text(), QStringLiteral("V?.?"));
    EXPECT_EQ(w.Find<QLabel>("lblID")->text(), QStringLiteral("ID:"));
    EXPECT_EQ(w.Find<QLineEdit>("edComment")->text(), QStringLiteral("Standardwerte"));
    for (const char* tester : {"edP1", "edP2", "edP3"})
        EXPECT_EQ(w.Find<QLineEdit>(tester)->text(), QStringLiteral("0")) << tester;
    EXPECT_EQ(w.Find<QComboBox>("cbCom")->currentText(), QStringLiteral("1001"));
    // The start already selects the only port, while LinkHandle stays 0.
    EXPECT_EQ(w.form().SelectedPortId, 1001u);
    EXPECT_EQ(w.form().LinkHandle, 0u);
    EXPECT_TRUE(w.form().WarningsEnabled);
    EXPECT_FALSE(w.form().AdminMode);
    EXPECT_FALSE(w.form().DataOutput);
    EXPECT_EQ(w.form().Block(), SettingsBlock{});
    auto* timer = w.form().findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    // The timer has its 400 ms interval from the start but must not run yet.
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 400);
    EXPECT_FALSE(w.form2().isVisible());
}

TEST_F(StartupTest, adminPreferenceOn_serviceControlsVisibleButButtonsDisabled)
{
    // Compared with a start without this preference, bbKal, bInfo and cbDeltaTast turn visible,
    // and their enabled state stays the same.
    SetPreference("Admin", 1);
    SimWindow w(kOneAdapter);
    w.Show();
    EXPECT_TRUE(w.form().AdminMode);
    ExpectStates(w, {
                        {"lblValues", true, true},
                        {"bbKal", true, false},
                        {"bInfo", true, false},
                        {"cbDeltaTast", true, true},
                    });
}

struct RangeRow {
    const char* name;
    int minimum;
    int maximum;
};

TEST_F(StartupTest, upDownsAndSliders_haveTheirRanges)
{
    SimWindow w(kOneAdapter);
    // Both limits of udOff lie 2 above those of udOn: 2 against 0, and 199 against 197.
    const RangeRow table[] = {
        {"udOn", 0, 197},    {"udOff", 2, 199},   {"udDynamisch", 1, 500},
        {"udBlink", 1, 25},  {"udDeltaDigits", 0, 15},
    };
    for (const RangeRow& r : table) {
        auto* ud = w.Find<UpDown>(r.name);
        ASSERT_NE(ud, nullptr) << r.name;
        EXPECT_EQ(ud->Minimum(), r.minimum) << r.name;
        EXPECT_EQ(ud->Maximum(), r.maximum) << r.name;
    }
    for (const char* name : {"tbLED1", "tbLED2", "tbLED3"}) {
        auto* s = w.Find<QSlider>(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->minimum(), 1);
        EXPECT_EQ(s->maximum(), 4);
        EXPECT_EQ(s->orientation(), Qt::Vertical);
    }
    auto* level = w.Find<LevelBar>("tbLevel");
    EXPECT_EQ(level->Minimum(), 14500);
    EXPECT_EQ(level->Maximum(), 16500);
    EXPECT_EQ(w.Find<QProgressBar>("pbAktiv")->maximum(), 100);
    // The whole LED matrix exists: 24 colour boxes, 14 row boxes.
    int boxes = 0;
    // Looks up cbLED1_0 to cbLED3_7. The comparison binds tighter than +=, so each box found adds
    // 1 and a missing one adds 0.
    for (int c = 1; c <= 3; ++c)
        for (int k = 0; k < 8; ++k)
            boxes += w.Find<QCheckBox>(QStringLiteral("cbLED%1_%2").arg(c).arg(k).toLatin1()) != nullptr;
    // Looks up cb1_0on to cb2_6on, which brings the sum to 24 + 14 = 38.
    for (int r = 1; r <= 2; ++r)
        for (int k = 0; k < 7; ++k)
            boxes += w.Find<QCheckBox>(QStringLiteral("cb%1_%2on").arg(r).arg(k).toLatin1()) != nullptr;
    EXPECT_EQ(boxes, 38);
}

TEST_F(StartupTest, englishCatalogue_translatesCaptionsHintsAndItems)
{
    SimWindow w(kOneAdapter, "en");
    w.Show();
    // text() keeps the accelerator mark, so the ampersand belongs to the expected caption.
    EXPECT_EQ(w.Find<QToolButton>("bbConnect")->text(), QStringLiteral("&Connect"));
    EXPECT_EQ(w.Find<QToolButton>("bbSearchCom")->toolTip(), QStringLiteral("Search ports..."));
    EXPECT_EQ(w.Find<RadioGroup>("rgTaster")->Button(0)->text(), QStringLiteral("Static"));
    EXPECT_EQ(w.Find<QGroupBox>("gbPegel")->title(), QStringLiteral("Button/switching level"));
    EXPECT_EQ(w.Find<QLineEdit>("edComment")->text(), QStringLiteral("Default values"));
    EXPECT_EQ(w.LogLines().front(), "------ Searching ports ------");
    EXPECT_EQ(w.form2().windowTitle(), QStringLiteral("EEPROM"));
}

TEST_F(StartupTest, closingWindow_storesSelectedAdapterAndBlock)
{
    // Seeded before the window exists, so that closing must leave 200 under this key. Key 15 is
    // not seeded and must be stored as 0.
    SetPreference("3", 200);
    SimWindow w(Adapters({{5, 1001}, {9, 1002}}));
    w.Show();
    w.form().close();
    // With two adapters present the first stays selected, so its port id and index 0 are stored.
    EXPECT_EQ(StoredPreference("ComPort")->toUInt(), 1001u);
    EXPECT_EQ(StoredPreference("ComPortIndex")->toInt(), 0);
    EXPECT_EQ(StoredPreference("3")->toInt(), 200);
    EXPECT_EQ(StoredPreference("15")->toInt(), 0);
    EXPECT_EQ(StoredPreference("edP1")->toString(), QStringLiteral("0"));
    // Absent is not the same as stored with a default: closing must not create these two keys.
    EXPECT_FALSE(StoredPreference("Warning").has_value());
    EXPECT_FALSE(StoredPreference("Admin").has_value());
}

} // namespace
} // namespace vorlo::test
