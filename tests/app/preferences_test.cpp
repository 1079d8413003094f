/*
 * Checks how preferences are read from the store, with defaults for what is missing or unreadable,
 * and what a window writes back when it closes. Some tests seed the store and load it directly,
 * others run a whole window against it, without adapters. A window reads the store while it is
 * being built, so values must be set before that.
 */
#include "tests/app/app_test_support.h"

#include "app/preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
};

// One row: what is put into the store and what loading must give. Keys that a row leaves out are
// expected at their defaults.
struct LoadCase {
    const char* scenario;
    std::vector<std::pair<const char*, QVariant>> stored;
    std::uint32_t comPort;
    std::int32_t comPortIndex;
    bool warnings;
    bool admin;
    std::vector<std::pair<int, int>> blockBytes; // index, value; all others 0
    QString tester1;
};

TEST_F(PreferencesTest, storedValues_loadWithDefaultsLowBitsAndUnreadableAsMissing)
{
    // A block byte keeps the low 8 bits of its number: 300 - 256 gives 44, and -1 gives 255. A
    // PortId is not cut down like this: 4294967295 still fits 32 bits, while 99999999999 does not
    // and falls back to the default 1. Text that is no number, or a list, counts as a missing key.
    const LoadCase table[] = {
        {"empty store gives the defaults", {}, 1, 0, true, false, {}, "0"},
        {"only byte 3", {{"3", 200}}, 1, 0, true, false, {{3, 200}}, "0"},
        {"byte 5 keeps its low 8 bits", {{"5", 300}}, 1, 0, true, false, {{5, 44}}, "0"},
        {"negative byte keeps its low 8 bits", {{"0", -1}}, 1, 0, true, false, {{0, 255}}, "0"},
        {"largest PortId", {{"ComPort", 4294967295u}}, 4294967295u, 0, true, false, {}, "0"},
        {"empty list index", {{"ComPortIndex", -1}}, 1, -1, true, false, {}, "0"},
        {"switches off and on", {{"Warning", 0}, {"Admin", 1}}, 1, 0, false, true, {}, "0"},
        {"any non-zero flag is on", {{"Admin", 7}}, 1, 0, true, true, {}, "0"},
        {"tester mark", {{"edP1", "K"}}, 1, 0, true, false, {}, "K"},
        {"garbage flag is missing", {{"Warning", "ja"}, {"Admin", "x1"}}, 1, 0, true, false, {}, "0"},
        {"garbage PortId is missing", {{"ComPort", "COM3"}}, 1, 0, true, false, {}, "0"},
        {"PortId past 32 bits is missing", {{"ComPort", "99999999999"}}, 1, 0, true, false, {}, "0"},
        {"garbage byte is missing", {{"7", "0x1G"}, {"8", 9}}, 1, 0, true, false, {{8, 9}}, "0"},
        {"list value is missing", {{"9", QStringList{"1", "2"}}, {"edP2", QStringList{"a", "b"}}},
         1, 0, true, false, {}, "0"},
    };
    for (const LoadCase& c : table) {
        // SetUp runs once for the whole table, so each row has to drop the values of the row
        // before it.
        ClearPreferences();
        for (const auto& [key, value] : c.stored) SetPreference(key, value);
        auto store = OpenPreferenceStore();
        const Preferences p = LoadPreferences(*store);
        EXPECT_EQ(p.comPort, c.comPort) << c.scenario;
        EXPECT_EQ(p.comPortIndex, c.comPortIndex) << c.scenario;
        EXPECT_EQ(p.warnings, c.warnings) << c.scenario;
        EXPECT_EQ(p.admin, c.admin) << c.scenario;
        SettingsBlock expected{};
        for (const auto& [index, value] : c.blockBytes)
            expected[static_cast<size_t>(index)] = static_cast<std::uint8_t>(value);
        EXPECT_EQ(p.block, expected) << c.scenario;
        EXPECT_EQ(p.testers[0], c.tester1) << c.scenario;
        // No row gives the second tester a usable mark; the list stored under edP2 must end up as
        // the default too.
        EXPECT_EQ(p.testers[1], QStringLiteral("0")) << c.scenario;
    }
}

// Without adapters there is nothing to select, so the index becomes -1 while the PortId keeps its
// default 1. Closing writes the port and the 16 block bytes but not the two switches, which stay
// absent and so keep following their defaults.
TEST_F(PreferencesTest, firstStartWithoutAdapter_keepsPortIdAndStoresIndexMinusOne)
{
    SimWindow w(Adapters({}));
    w.Show();
    EXPECT_EQ(w.form().SelectedPortId, 1u);
    w.form().close();
    EXPECT_EQ(StoredPreference("ComPort")->toUInt(), 1u);
    EXPECT_EQ(StoredPreference("ComPortIndex")->toInt(), -1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(StoredPreference(QString::number(i))->toInt(), 0) << "byte " << i;
    EXPECT_FALSE(StoredPreference("Warning").has_value());
    EXPECT_FALSE(StoredPreference("Admin").has_value());
}

TEST_F(PreferencesTest, blockAndTesterMark_surviveARestart)
{
    const SettingsBlock block{0x41, 0x05, 0xDC, 3, 4, 5, 150, 160, 1, 2, 3, 4, 200, 0x7F, 0x55, 2};
    for (int i = 0; i < 16; ++i) SetPreference(QString::number(i), block[static_cast<size_t>(i)]);
    SetPreference("ComPort", 1002);
    {
        // The inner scope destroys this window before the next one is built, so the second can get
        // the values only from the store.
        SimWindow w(Adapters({}));
        w.Show();
        EXPECT_EQ(w.form().Block(), block);
        w.Find<QLineEdit>("edP1")->setText("A");
        w.Find<QLineEdit>("edP3")->setText("Z");
        w.form().close();
    }
    SimWindow again(Adapters({}));
    EXPECT_EQ(again.form().Block(), block);
    // Port 1002 matches no adapter, yet the stored selection is kept through the close.
    EXPECT_EQ(again.form().SelectedPortId, 1002u);
    EXPECT_EQ(again.Find<QLineEdit>("edP1")->text(), QStringLiteral("A"));
    EXPECT_EQ(again.Find<QLineEdit>("edP2")->text(), QStringLiteral("0"));
    EXPECT_EQ(again.Find<QLineEdit>("edP3")->text(), QStringLiteral("Z"));
}

// The store exists from the start, not only after the first close or console
// write; it starts empty and the defaults apply.
TEST_F(PreferencesTest, firstStart_createsAnEmptyStore)
{
#ifdef Q_OS_WIN
    // The registry key, under the company's key.
    const auto keyExists = [] {
        // A new QSettings object is opened on each call, so the answer reflects the registry at
        // that moment.
        QSettings company(QStringLiteral("HKEY_CURRENT_USER\\Software\\Halvenor"), QSettings::NativeFormat);
        return company.childGroups().contains(QStringLiteral("Vorlo5"));
    };
    QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Halvenor"), QSettings::NativeFormat)
        .remove(QStringLiteral("Vorlo5"));
    ASSERT_FALSE(keyExists());
    SimWindow w(Adapters({}));
    EXPECT_TRUE(keyExists());
#else
    const QString path = OpenPreferenceStore()->fileName();
    // Clearing the values is not enough here: the file itself must be gone, or its existence
    // afterwards would prove nothing.
    QFile::remove(path);
    ASSERT_FALSE(QFileInfo::exists(path));
    // The window is neither shown nor closed, so building it is what creates the store.
    SimWindow w(Adapters({}));
    EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
#endif
    EXPECT_TRUE(OpenPreferenceStore()->allKeys().isEmpty());
    EXPECT_TRUE(w.form().WarningsEnabled);
    EXPECT_FALSE(w.form().AdminMode);
}

} // namespace
} // namespace vorlo::test
