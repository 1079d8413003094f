// Every caption must be readable whole in either language: a text wider
// than its control is cut off on screen ("Calibrat...touched)"). The face is
// 14 px (the log 17 px) wherever the caption fits.

#include "tests/app/app_test_support.h"

#include "app/caption_fit.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

namespace vorlo::test {
namespace {

// Runs once per language; the parameter is the language handed to the window.
class CaptionsFitTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ClearPreferences(); }
};

TEST_P(CaptionsFitTest, everyCaptionFitsItsControlAtReadableSizes)
{
    // Service mode shows every control that has a caption.
    SetPreference("Admin", 1);
    // Built only after Admin is stored, so that the window comes up in service mode.
    SimWindow w(Adapters({{5, 1001}}), GetParam());
    w.Show();
    for (QWidget* c : w.form().findChildren<QWidget*>()) {
        EXPECT_TRUE(CaptionFits(c)) << c->objectName().toStdString();
        // pixelSize is -1 for a font sized in points, so the lower limit also catches a control
        // whose font was never set in pixels.
        const int px = c->font().pixelSize();
        EXPECT_GE(px, 11) << c->objectName().toStdString();
    }
    // Fitting may take a caption down to 11, but the window itself and the controls named here
    // must keep their full size in both languages.
    EXPECT_EQ(w.form().font().pixelSize(), 14);
    EXPECT_EQ(w.Find<QPlainTextEdit>("Memo1")->font().pixelSize(), 17);
    for (const char* name : {"bbConnect", "bbDisconnect", "bbLoad", "bbSave", "bbRead", "bbSend", "bbUpdate"})
        EXPECT_EQ(w.Find<QToolButton>(name)->font().pixelSize(), 14) << name;
    for (const char* name : {"gbPegel", "gbVersion", "rgTaster", "rgAusgang", "gbDongle"})
        EXPECT_EQ(w.Find<QGroupBox>(name)->font().pixelSize(), 14) << name;
    ClearPreferences();
}

// Names the runs after the language; the default would be a bare index.
INSTANTIATE_TEST_SUITE_P(App, CaptionsFitTest, ::testing::Values("de", "en"),
                         [](const auto& info) { return std::string(info.param); });

TEST(CaptionFit, tooNarrowButton_shrinksUntilItFitsButNotBelowTheFloor)
{
    QWidget parent;
    QFont f = parent.font();
    f.setPixelSize(14);
    // The buttons inherit this font, so they all start at 14 px, the size the width of the narrow
    // one is measured with.
    parent.setFont(f);
    auto* wide = new QToolButton(&parent);
    wide->setToolButtonStyle(Qt::ToolButtonTextOnly);
    wide->setText(QStringLiteral("Kalibrieren"));
    wide->setGeometry(0, 0, 400, 30);
    auto* narrow = new QToolButton(&parent);
    narrow->setToolButtonStyle(Qt::ToolButtonTextOnly);
    narrow->setText(QStringLiteral("Kalibrieren"));
    // Eight pixels less than the word needs at 14 px: too little for the full size, yet enough for
    // one not below 11.
    narrow->setGeometry(0, 40, QFontMetrics(f).horizontalAdvance(QStringLiteral("Kalibrieren")) - 8, 30);
    auto* hopeless = new QToolButton(&parent);
    hopeless->setToolButtonStyle(Qt::ToolButtonTextOnly);
    hopeless->setText(QStringLiteral("Kalibrieren"));
    // No allowed size gets the word into 10 pixels, so the shrinking has to end at the floor.
    hopeless->setGeometry(0, 80, 10, 30);

    const auto shrunk = FitCaptions(&parent, 11);
    EXPECT_EQ(wide->font().pixelSize(), 14);
    EXPECT_LT(narrow->font().pixelSize(), 14);
    EXPECT_GE(narrow->font().pixelSize(), 11);
    EXPECT_TRUE(CaptionFits(narrow));
    EXPECT_EQ(hopeless->font().pixelSize(), 11) << "never below the floor";
    // The narrow and the hopeless button: one that still does not fit at the floor counts as
    // shrunk, the untouched wide one does not.
    EXPECT_EQ(shrunk.size(), 2u);
}

} // namespace
} // namespace vorlo::test
