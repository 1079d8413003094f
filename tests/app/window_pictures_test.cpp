// The pictures a person looks at before a change to the windows is done: the
// main window, the EEPROM editor, the level chart and an update in progress,
// in German and English. With VORLO_PICTURES_DIR set (scripts/screenshot does)
// they are saved there as PNG files.

#include "app/level_chart_window.h"
#include "tests/app/service_test_support.h"
#include "tests/update/hex_text.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

namespace vorlo::test {
namespace {

class WindowPictures : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ClearPreferences(); }
    void TearDown() override { ClearPreferences(); }
};

TEST_P(WindowPictures, mainEditorChartAndUpdate)
{
    const std::string language = GetParam();
    SimWindow w(ServiceDevice(R"("references":[15003,15198,15402])"), language);
    ConnectServiceWindow(w);
    KeepPicture(w.form().grab().toImage(), "main-window", language);

    w.form2().show();
    QApplication::processEvents();
    KeepPicture(w.form2().grab().toImage(), "eeprom-editor", language);
    w.form2().hide();

    LevelChartWindow chart(w.form(), w.clock());
    w.Find<QToolButton>("sbAbfrage")->click();
    for (int i = 0; i < 40; ++i) {
        w.clock().SleepMs(200);
        w.form().Timer1Timer();
    }
    KeepPicture(chart.grab().toImage(), "level-chart", language);
    w.Find<QToolButton>("sbAbfrage")->click();

    // An update, pictured at its first block.
    QTemporaryDir dir;
    const std::string hexPath = dir.filePath(QStringLiteral("fw.hex")).toStdString();
    {
        std::ofstream out(hexPath, std::ios::binary);
        for (std::uint32_t a = 0; a < 0x0800; a += 32)
            out << Data(static_cast<std::uint16_t>(a), 32, static_cast<std::uint8_t>(a >> 5)) << "\r\n";
        out << kEnd << "\r\n";
    }
    w.form().WarningsEnabled = false;
    w.ui().fileAnswers = {QString::fromStdString(hexPath)};
    QImage during;
    w.ui().onChooseFile = [&] { QTimer::singleShot(0, &w.form(), [&] { during = w.form().grab().toImage(); }); };
    w.form().bbUpdateClick();
    KeepPicture(during, "update-in-progress", language);
}

INSTANTIATE_TEST_SUITE_P(App, WindowPictures, ::testing::Values("de", "en"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace vorlo::test
