#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The GUI tests run with a private preferences store, so they neither read
// nor change the preferences of whoever runs them.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir config;
    if (!config.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorlo-Manager"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    return RUN_ALL_TESTS();
}
