// The window on Windows, through the D2XX backend: the fake ftd2xx.dll of the
// tests answers with the simulator, on the wall clock as a real adapter does.
// What the Linux suites check through the simulated driver must hold through
// the Windows driver path too.

#include "tests/app/app_test_support.h"

#include "link/d2xx_driver.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorlo::test {
namespace {

// Two adapters; the start-up search picks the first one found.
const char* const kScenario =
    R"({"adapters":[{"chipType":5,"portId":1001,"device":{"hardwareId":5001,"firmwareVersion":53,)"
    R"("requiredManagerVersion":53,"settings":[1,0,150,4,8,16,20,40,1,2,3,4,50,3,0,1],)"
    R"("references":[15000,15200,15400]}},{"chipType":5,"portId":1002}]})";

class D2xxWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPreferences();
        _putenv_s("VORLO_FAKE_D2XX_SCENARIO", kScenario);
        std::string error;
        driver_ = D2xxDriver::Load(error, {}, VORLO_FAKE_D2XX_DLL);
        ASSERT_NE(driver_, nullptr) << error;
    }

    RealClock clock_;
    ScriptedUi ui_;
    std::unique_ptr<D2xxDriver> driver_;
};

TEST_F(D2xxWindowTest, connect_readsTheDeviceThroughTheDll)
{
    TForm1 form(FormEnv{*driver_, clock_, ui_, "de", {}});
    form.show();
    auto* cbCom = form.findChild<QComboBox*>("cbCom");
    // The search runs once the window is on the screen, which under Wine
    // takes a few turns of the event loop.
    for (int i = 0; i < 200 && cbCom->count() == 0; ++i) {
        QApplication::processEvents();
        clock_.SleepMs(10);
    }
    ASSERT_EQ(cbCom->count(), 2) << "both adapters of the DLL are listed: " << form.Memo1->toPlainText().toStdString();
    EXPECT_EQ(cbCom->currentIndex(), 0);

    form.bbConnectClick();
    const QString log = form.Memo1->toPlainText();
    EXPECT_TRUE(log.endsWith("Mit Gerät verbunden. ID: 5001")) << log.toStdString();
    EXPECT_EQ(form.findChild<QLabel*>("lblVersion")->text(), "V5.3");
    EXPECT_EQ(form.findChild<QLabel*>("lblID")->text(), "ID:5001");
    EXPECT_EQ(form.findChild<QLineEdit*>("edDynamisch")->text(), "150ms");
    EXPECT_EQ(form.Block()[2], 150);
    EXPECT_TRUE(form.LastReadOk);
}

} // namespace
} // namespace vorlo::test
