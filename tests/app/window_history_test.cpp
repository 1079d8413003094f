// The window's operations reach the history: one record per clicked button
// that talked to the device, with what the link showed.

#include "app/FormMain.h"
#include "app/Unit2.h"
#include "app/window_history.h"
#include "frontend/history_setting.h"
#include "history/sqlite_store.h"
#include "history/store_location.h"
#include "sim/simulator.h"
#include "tests/app/app_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace vorlo::test {
namespace {

// Drives the real window over a simulated adapter by clicking connect, read and update, then reads
// the history file back and checks the records. The form talks to the driver through the tap,
// which the recorder also holds, so the link traffic of a click can end up in its record. The
// start-up search runs through the same tap before the first click, and the count of three shows
// that it leaves no record.
TEST(WindowHistoryTest, clickedOperations_leaveOneRecordEach)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("window.sqlite")).toStdString();
    // 16 bytes of firmware at 0x0000.
    const QString hex = dir.filePath(QStringLiteral("fw.hex"));
    {
        // The inner block closes the file, so its text is flushed to disk before the update reads
        // it.
        QFile f(hex);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n");
    }
    ClearPreferences();
    SetPreference(QString::fromLatin1(frontend::kHistoryPreferenceKey), QString::fromStdString(file));
    // A value inherited from the calling shell must have no say in where this run records.
    qunsetenv(frontend::kHistoryEnvVariable);
    {
        VirtualClock clock;
        auto loaded = sim::LoadSimulatorFromText(
            R"({"adapters":[{"chipType":5,"portId":305419896,"device":{)"
            R"("settings":[0,1,244,4,8,16,194,197,1,2,2,2,50,127,0,1],"references":[15000,15200,15400]}}]})",
            clock);
        ASSERT_TRUE(loaded.driver);
        capture::OperationTap tap(*loaded.driver);
        ScriptedUi ui;
        TForm1 form(FormEnv{tap, clock, ui, "de", {}});
        TForm2 form2(form);
        form.SetEepromEditor(&form2);
        // Declared last and so destroyed first, while the forms and the tap it refers to still
        // exist.
        WindowHistory recording(form, form2, tap, true);
        form.show();
        QApplication::processEvents(); // the start-up search, as before any user's click
        form.findChild<QAbstractButton*>(QStringLiteral("bbConnect"))->click();
        form.findChild<QAbstractButton*>(QStringLiteral("bbRead"))->click();
        form.WarningsEnabled = false;
        // Set before the click, because click() runs the whole update before it returns.
        ui.fileAnswers = {hex};
        form.findChild<QAbstractButton*>(QStringLiteral("bbUpdate"))->click();
    } // the recorder has written everything when it goes
    ClearPreferences();

    const auto records = history::SqliteStore(file).Query({});
    ASSERT_EQ(records.size(), 3u);
    // Newest first, the reverse of the clicks; the connect click is recorded as "identify".
    EXPECT_EQ(records[0].operation, "update");
    EXPECT_EQ(records[1].operation, "read");
    EXPECT_EQ(records[2].operation, "identify");
    for (const auto& r : records) {
        EXPECT_EQ(r.program, "vorlo-manager");
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.simulated);
        EXPECT_EQ(r.portId, 305419896u);
        EXPECT_EQ(r.hardwareId, 5001u);
    }
    EXPECT_EQ(records[1].message, "Gerät wurde ausgelesen!");
    EXPECT_EQ(nlohmann::json::parse(records[1].details)["settingsRead"].size(), 16u);
    // The update names the firmware it flashed, as the command line's does.
    const auto update = nlohmann::json::parse(records[0].details);
    EXPECT_EQ(update["hexFile"], hex.toStdString());
    EXPECT_EQ(update["sha256"], "a61f6b0be7f02d3bef0798ba918f5bf36c6fd5402da471c27282c315cf49090e");
    // The size of the hex text, not of the 16 firmware bytes: 44 characters with the newline, plus
    // 12, make 56.
    EXPECT_EQ(update["hexBytes"], 56);
}

} // namespace
} // namespace vorlo::test
