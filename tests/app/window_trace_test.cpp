// --trace in the window: a technician sends the wire trace of a session, in
// the line format of the vorlo command.

#include "tests/app/service_test_support.h"

#include <QRegularExpression>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorlo::test {
namespace {

TEST(WindowTrace, connectAndRead_everyLineInTheCommandsFormat)
{
    ClearPreferences();
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // The window writes through a C stream of its own, while the QTemporaryFile keeps its handle
    // for reading the result and deletes the file at the end.
    std::FILE* out = std::fopen(file.fileName().toLocal8Bit().constData(), "wb");
    ASSERT_NE(out, nullptr);
    {
        SimWindow w(ServiceDevice(), "de", out);
        w.Show();
        w.form().bbConnectClick();
        w.form().bbReadClick();
        w.form().close();
    }
    // Closing flushes what the stream still buffers. It has to come after the window is gone and
    // before readAll, or the last lines would be missing.
    std::fclose(out);

    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // A line is time, port ID and event, such as "0.000 1001 open".
    const QRegularExpression format(QStringLiteral(R"(^\d+\.\d{3} 1001 (open|close|purge( RX| TX)+|(tx|rx)( [0-9A-F]{2})*|timeout \S+|pause \S+|cbus [0-9A-F]{2})$)"));
    for (const QString& line : lines) EXPECT_TRUE(format.match(line).hasMatch()) << line.toStdString();
    // section(' ', 2) drops the time and the port ID and leaves the event.
    EXPECT_EQ(lines.front().section(QLatin1Char(' '), 2), QStringLiteral("open"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.endsWith(QStringLiteral(" tx FE FF FD")); }))
        << "the read-all frame";
    EXPECT_EQ(lines.back().section(QLatin1Char(' '), 2), QStringLiteral("close")) << "closed with the window";
    ClearPreferences();
}

} // namespace
} // namespace vorlo::test
