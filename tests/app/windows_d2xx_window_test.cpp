// The window on Windows, through the D2XX backend: the fake ftd2xx.dll of the
// tests answers with the simulator, on the wall clock as a real adapter does.
// What the Linux suites check through the simulated driver must hold through
// the Windows driver path too.

#include "tests/app/app_test_support.h"

#include "link/d2xx_driver.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorlo::test {
namespace {

// Two adapters; the window's saved choice picks the second one.
const char* const kScenario =
    R"({"adapters":[{"chipType":5,"portId":1001},)"
    R"({"chipType":5,"portId":1002,"device":{"hardwareId":5001,"firmwareVersion":53,"requiredManagerVersion":53,)"
    R"("settings":[1,0,150,4,8,16,20,40,1,2,3,4,50,3,0,1],"references":[15000,15200,15400]}}]})";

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
    SetPreference("ComPort", 1002);
    TForm1 form(FormEnv{*driver_, clock_, ui_, "de", {}});
    form.show();
    QApplication::processEvents();
    auto* cbCom = form.findChild<QComboBox*>("cbCom");
    ASSERT_EQ(cbCom->count(), 2) << "both adapters of the DLL are listed";
    EXPECT_EQ(cbCom->currentIndex(), 1) << "the saved port ID is chosen";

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
