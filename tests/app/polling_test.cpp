/*
 * Drives the window's polling mode, and the output test that runs on top of it, against a
 * simulated device, with ticks issued by hand on virtual time. Both modes share one timer, the
 * sbAbfrage button and one set of locked controls, so the tests follow what each way of ending
 * does to these three. Every test connects first, which uses up read-all number 1, and the fault
 * lists count on from there.
 */
#include "tests/app/service_test_support.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorlo::test {
namespace {

// The controls polling locks, in the order it switches them.
const std::vector<std::string> kLockOrder = {"bbTest",   "bbRead",     "bbSend",   "bbLoad",    "bbSave",
                                             "bbUpdate", "bbConnect",  "bbDisconnect", "bInfo", "gbVersion",
                                             "gbOff",    "gbOn",       "rgTaster", "rgAusgang", "gbLED",
                                             "gbDongle", "bbKal",      "udDynamisch", "rgVibration",
                                             "rgReaction", "Memo1"};

// Records the order in which the watched controls change their state.
class EnableRecorder : public QObject {
public:
    // Each name in the table must exist in the window, as the returned widget is used without a
    // check. Build the recorder after the window, so that it is destroyed before the widgets it
    // watches.
    EnableRecorder(SimWindow& w)
    {
        for (const auto& name : kLockOrder) w.Widget(name.c_str())->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Qt sends this event when the effective state flips. A child enabled inside a disabled
        // group therefore reports nothing until the group itself is enabled.
        if (e->type() == QEvent::EnabledChange) changes.push_back(o->objectName().toStdString());
        // False passes the event on, so the widget still reacts to its own change.
        return false;
    }
    std::vector<std::string> changes;
};

class PollingTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
};

// Calls the timer's handler directly, so it runs even if Timer1 has stopped; the tests check
// isActive() separately.
void Tick(SimWindow& w)
{
    // The timer is due 400 ms after the previous tick began.
    w.clock().SleepMs(200);
    w.form().Timer1Timer();
}

TEST_F(PollingTest, startLocksAndStopUnlocksInTheTableOrder)
{
    SimWindow w(ServiceDevice());
    ConnectServiceWindow(w);
    const QString comment = w.Find<QLineEdit>("edComment")->text();
    EnableRecorder rec(w);
    w.Find<QToolButton>("sbAbfrage")->click();
    // The start's read-all switches bbRead off and on first.
    ASSERT_GE(rec.changes.size(), kLockOrder.size());
    // Only the last 21 changes are compared, because the read-all at the start puts its own bbRead
    // entries in front of them.
    EXPECT_EQ(std::vector<std::string>(rec.changes.end() - static_cast<long>(kLockOrder.size()), rec.changes.end()),
              kLockOrder);
    EXPECT_TRUE(w.form().Timer1->isActive());
    EXPECT_TRUE(w.Widget("sbAbfrage")->isEnabled());
    for (const auto& name : kLockOrder) EXPECT_FALSE(w.Widget(name.c_str())->isEnabled()) << name;
    EXPECT_TRUE(w.Widget("cbDeltaTast")->isEnabled()) << "not in the table";

    Tick(w);
    Tick(w);
    EXPECT_FALSE(w.Widget("bbRead")->isEnabled());
    const auto lines = w.LogLines();
    // A tick reads the device without logging the success line, and it leaves the comment field
    // alone.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Gerät wurde ausgelesen!"), 0);
    EXPECT_EQ(w.Find<QLineEdit>("edComment")->text(), comment);

    rec.changes.clear();
    w.Find<QToolButton>("sbAbfrage")->click();
    EXPECT_FALSE(w.form().Timer1->isActive());
    // bbConnect and bbDisconnect sit in gbDongle: they come alive with it,
    // and a group's children hear of it before the group.
    std::vector<std::string> expected = kLockOrder;
    // Locking reports the two buttons at their own places, since they are switched off before
    // their group. For unlocking they move to just before gbDongle: gbLED, bbConnect,
    // bbDisconnect, gbDongle, bbKal. The search for gbDongle comes after the erasing, which would
    // invalidate the iterator.
    expected.erase(std::remove(expected.begin(), expected.end(), "bbConnect"), expected.end());
    expected.erase(std::remove(expected.begin(), expected.end(), "bbDisconnect"), expected.end());
    const auto dongle = std::find(expected.begin(), expected.end(), "gbDongle");
    expected.insert(dongle, {"bbConnect", "bbDisconnect"});
    EXPECT_EQ(rec.changes, expected);
    for (const auto& name : kLockOrder) EXPECT_TRUE(w.Widget(name.c_str())->isEnabled()) << name;
}

TEST_F(PollingTest, pollingKeepsTheDeviceSettingsInTheEditor)
{
    SimWindow w(ServiceDevice());
    ConnectServiceWindow(w);
    // The device's last settings byte, the reaction, is 1, so choice 2 is an edit that was never
    // sent.
    w.form().rgReaction->SetItemIndex(2);
    w.Find<QToolButton>("sbAbfrage")->click();
    Tick(w);
    EXPECT_EQ(w.form().rgReaction->ItemIndex(), 1) << "the device's value replaces the edit";
}

TEST_F(PollingTest, readAllFailingInATick_controlsStayLockedUntilPressedTwice)
{
    // Read-all 1 is the connect's, 2 the polling start's; the first tick fails.
    SimWindow w(ServiceDevice(R"("faults":[{"kind":"noReply","on":"readAll","nth":[3,4,5]}])"));
    ConnectServiceWindow(w);
    w.Find<QToolButton>("sbAbfrage")->click();
    Tick(w);
    EXPECT_FALSE(w.Find<QToolButton>("sbAbfrage")->isChecked());
    EXPECT_FALSE(w.form().Timer1->isActive());
    EXPECT_EQ(w.LogLines().back(), "Keine oder falsche Antwort vom Gerät !!!");
    for (const auto& name : kLockOrder) EXPECT_FALSE(w.Widget(name.c_str())->isEnabled()) << name;

    // The failed tick stopped the timer and released the button but left the lock in place. The
    // first press therefore starts polling again, and only the second takes the stopping path that
    // unlocks.
    w.Find<QToolButton>("sbAbfrage")->click();
    w.Find<QToolButton>("sbAbfrage")->click();
    for (const auto& name : kLockOrder) EXPECT_TRUE(w.Widget(name.c_str())->isEnabled()) << name;
}

TEST_F(PollingTest, firstReadFailing_stillLocksAndStartsTheTimer)
{
    // The faults hit read-alls 2 to 4 and the next tick already succeeds, so the failing read at
    // the start uses up all three.
    SimWindow w(ServiceDevice(R"("faults":[{"kind":"noReply","on":"readAll","nth":[2,3,4]}])"));
    ConnectServiceWindow(w);
    w.Find<QToolButton>("sbAbfrage")->click();
    // The button pops out although the timer goes on, so its checked state does not tell whether
    // polling is running.
    EXPECT_FALSE(w.Find<QToolButton>("sbAbfrage")->isChecked());
    EXPECT_TRUE(w.form().Timer1->isActive());
    EXPECT_FALSE(w.Widget("bbSend")->isEnabled());
    Tick(w);
    EXPECT_TRUE(w.form().LastReadOk) << "the next tick reads again";
    EXPECT_TRUE(w.form().Timer1->isActive());
}

TEST_F(PollingTest, outputTest_pressByHandSwitchesTheOutput)
{
    SimWindow w(ServiceDevice());
    ConnectServiceWindow(w);
    w.form().bbTestClick();
    EXPECT_TRUE(w.Find<QToolButton>("sbAbfrage")->isChecked());
    EXPECT_TRUE(w.Widget("bbTest")->isEnabled()) << "the same button ends the test";
    EXPECT_EQ(w.LogLines(), std::vector<std::string>{"Ausgangstest ist gestartet"});
    Tick(w);
    EXPECT_EQ(w.LogLines().back(), "Ausgang ist AUS, warte auf EIN...");
    Tick(w);
    // The second waiting tick added no line, as the full log below shows. The press is made
    // between ticks and is noticed by the next one, which also ends the test.
    DeviceOf(w).PressByHand(w.clock().NowMs());
    Tick(w);
    DeviceOf(w).ReleaseByHand(w.clock().NowMs());
    EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"Ausgangstest ist gestartet", "Ausgang ist AUS, warte auf EIN...",
                                                      "Ausgang hat umgeschaltet !", "---------OK---------",
                                                      "Ausgangstest ist beendet"}));
    EXPECT_FALSE(w.Find<QToolButton>("sbAbfrage")->isChecked());
    EXPECT_FALSE(w.form().Timer1->isActive());
    EXPECT_EQ(w.form().OutputTestRun.OutputTestState, 0);
    EXPECT_TRUE(w.Widget("bbSend")->isEnabled());
}

TEST_F(PollingTest, outputTest_timesOutOnThe39thTick)
{
    SimWindow w(ServiceDevice());
    ConnectServiceWindow(w);
    w.form().bbTestClick();
    // After 38 ticks the test is still waiting; the 39th logs the timeout and stops the timer.
    for (int i = 0; i < 38; ++i) Tick(w);
    EXPECT_TRUE(w.form().Timer1->isActive());
    Tick(w);
    const auto lines = w.LogLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Timeout...", "Ausgangstest ist beendet"}));
    EXPECT_FALSE(w.form().Timer1->isActive());
}

TEST_F(PollingTest, outputTest_stoppedByThePollButtonEndsSilently)
{
    SimWindow w(ServiceDevice());
    ConnectServiceWindow(w);
    w.form().bbTestClick();
    Tick(w);
    w.Find<QToolButton>("sbAbfrage")->click();
    // Stopping this way resets the state without the closing line, so the next bbTestClick starts
    // a test instead of ending one. That start also clears the log, which then holds a single
    // line.
    EXPECT_EQ(w.form().OutputTestRun.OutputTestState, 0);
    EXPECT_EQ(w.LogLines().back(), "Ausgang ist AUS, warte auf EIN...");
    w.form().bbTestClick();
    EXPECT_EQ(w.LogLines(), std::vector<std::string>{"Ausgangstest ist gestartet"}) << "a new test";
}

TEST_F(PollingTest, outputTest_readFailureKeepsTheTestAndTestButtonEndsIt)
{
    SimWindow w(ServiceDevice(R"("faults":[{"kind":"noReply","on":"readAll","nth":[3,4,5]}])"));
    ConnectServiceWindow(w);
    w.form().bbTestClick();
    Tick(w);
    EXPECT_FALSE(w.form().Timer1->isActive());
    // The state survives the failed read although the timer is off. That makes the next
    // bbTestClick end the test rather than begin another.
    EXPECT_EQ(w.form().OutputTestRun.OutputTestState, 1);
    EXPECT_TRUE(w.Widget("bbTest")->isEnabled());
    EXPECT_FALSE(w.Widget("bbRead")->isEnabled());
    w.form().bbTestClick();
    EXPECT_EQ(w.LogLines().back(), "Ausgangstest ist beendet");
    // bbSend is left out because unlocking it also depends on the result of the last read-all,
    // which failed here.
    for (const auto& name : kLockOrder)
        if (name != "bbSend") {
            EXPECT_TRUE(w.Widget(name.c_str())->isEnabled()) << name;
        }
    EXPECT_FALSE(w.Widget("bbSend")->isEnabled()) << "the last read-all failed";
}

} // namespace
} // namespace vorlo::test
