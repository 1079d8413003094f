// The window's operations reach the history: one record per clicked button
// that talked to the device, with what the link showed.

#include "app/FormMain.h"
#include "app/Unit2.h"
#include "app/window_history.h"
#include "history/sqlite_store.h"
#include "history/store_location.h"
#include "sim/simulator.h"
#include "tests/app/app_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace vorlo::test {
namespace {

TEST(WindowHistoryTest, clickedOperations_leaveOneRecordEach)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("window.sqlite")).toStdString();
    ClearPreferences();
    SetPreference(QString::fromLatin1(history::kHistoryPreferenceKey), QString::fromStdString(file));
    qunsetenv(history::kHistoryEnvVariable);
    {
        VirtualClock clock;
        auto loaded = sim::LoadSimulatorFromText(
            R"({"adapters":[{"chipType":5,"portId":305419896,"device":{)"
            R"("settings":[0,1,244,4,8,16,194,197,1,2,2,2,50,127,0,1],"references":[15000,15200,15400]}}]})",
            clock);
        ASSERT_TRUE(loaded.driver);
        history::OperationTap tap(*loaded.driver);
        ScriptedUi ui;
        TForm1 form(FormEnv{tap, clock, ui, "de", {}});
        TForm2 form2(form);
        form.SetEepromEditor(&form2);
        WindowHistory recording(form, form2, tap, true);
        form.show();
        QApplication::processEvents(); // the start-up search, as before any user's click
        form.findChild<QAbstractButton*>(QStringLiteral("bbConnect"))->click();
        form.findChild<QAbstractButton*>(QStringLiteral("bbRead"))->click();
    } // the recorder has written everything when it goes
    ClearPreferences();

    const auto records = history::SqliteStore(file).Query({});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].operation, "read");
    EXPECT_EQ(records[1].operation, "identify");
    for (const auto& r : records) {
        EXPECT_EQ(r.program, "vorlo-manager");
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.simulated);
        EXPECT_EQ(r.portId, 305419896u);
        EXPECT_EQ(r.hardwareId, 5001u);
    }
    EXPECT_EQ(records[0].message, "Gerät wurde ausgelesen!");
    EXPECT_EQ(nlohmann::json::parse(records[0].details)["settingsRead"].size(), 16u);
}

} // namespace
} // namespace vorlo::test
