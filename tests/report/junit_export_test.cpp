// The JUnit file as a line's test system reads it, on both platforms: a
// suite per lot with its counts in its head, the units oldest first, each
// verdict in its element, and what a record's message holds written so that
// it stays XML (markup escaped, control characters replaced). The report's
// own tests read it back with an XML parser.

#include "report/exports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <deque>
#include <string>

namespace vorlo::report {
namespace {

struct Unit {
    history::Record record;
    UnitView view;
};

std::deque<Unit> gUnits; // the views point into their records

const UnitView& Add(const std::string& lot, std::int64_t timeMs, LotReport::Result result, const std::string& message)
{
    Unit& u = gUnits.emplace_back();
    u.record.uid = "uid-" + std::to_string(timeMs);
    u.record.timeMs = timeMs;
    u.record.station = "st1";
    u.record.user = "Ann & Bo";
    u.record.message = message;
    u.record.errorCode = result == LotReport::Result::Pass ? "" : "no-answer";
    u.view.record = &u.record;
    u.view.lot = lot;
    u.view.slot = "Platz 1";
    u.view.unitNumber = timeMs / 1000;
    u.view.result = result;
    u.view.step = result == LotReport::Result::Pass ? "" : "final-read";
    u.view.steps = {{"connect", "pass", 400}, {"final-read", "pass", 600}};
    if (result == LotReport::Result::Fail)
        u.view.measurements = {{"Ref1", "Ref1", 16389.0, 14500.0, 15900.0, std::nullopt, std::nullopt, "digits", "fail"}};
    return u.view;
}

std::string Saved(JunitExport& junit)
{
    // Not tmpfile(): Windows' C library makes it in the drive's root.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "vorlo-junit-test.xml";
    std::FILE* f = std::fopen(path.string().c_str(), "w+b");
    if (f == nullptr) {
        ADD_FAILURE() << "cannot write " << path.string();
        return {};
    }
    std::string error;
    EXPECT_TRUE(junit.Save(f, error)) << error;
    std::rewind(f);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    std::filesystem::remove(path);
    return text;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(JunitExport, aSuitePerLot_countsInItsHead_unitsOldestFirst_messagesKeptXml)
{
    JunitExport junit;
    // The store hands the newest first.
    junit.Add(Add("L2", 9000, LotReport::Result::Pass, "alle Schritte bestanden"));
    junit.Add(Add("L1", 4000, LotReport::Result::Aborted, "Gerät entnommen"));
    junit.Add(Add("L1", 3000, LotReport::Result::Error, "Adapter \"A\" <weg>"));
    junit.Add(Add("L1", 2000, LotReport::Result::Fail, "Ref1 = 16389 digits, erlaubt 14500 bis 15900\x01\nzu hoch"));
    junit.Add(Add("L1", 1000, LotReport::Result::Pass, "alle Schritte bestanden"));
    const std::string xml = Saved(junit);

    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"vorlo\" tests=\"5\" failures=\"1\" "
                        "errors=\"1\" skipped=\"1\" time=\"5\">",
                        0),
              0u)
        << xml;
    EXPECT_NE(xml.find("<testsuite name=\"L1\" tests=\"4\" failures=\"1\" errors=\"1\" skipped=\"1\" time=\"4\" "
                       "timestamp=\"1970-01-01T00:00:01\" hostname=\"st1\">"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<property name=\"operator\" value=\"Ann &amp; Bo\" />"), std::string::npos) << xml;
    // Oldest first within the lot.
    const std::size_t first = xml.find("name=\"Platz 1 #1\""), second = xml.find("name=\"Platz 1 #2\""),
                      third = xml.find("name=\"Platz 1 #3\""), fourth = xml.find("name=\"Platz 1 #4\"");
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_LT(third, fourth);
    // L2's one unit in L2's suite, which closes before L1's opens.
    EXPECT_LT(xml.find("name=\"Platz 1 #9\""), xml.find("<testsuite name=\"L1\""));
    // The verdicts, their texts escaped and without control characters.
    EXPECT_NE(xml.find("<failure message=\"Ref1 = 16389 digits, erlaubt 14500 bis 15900?&#10;zu hoch\" "
                       "type=\"final-read/no-answer\">Ref1 = 16389 digits, erlaubt 14500 bis 15900?\nzu hoch\n"
                       "Ref1 = 16389 digits</failure>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<error message=\"Adapter &quot;A&quot; &lt;weg"), std::string::npos) << xml;
    EXPECT_NE(xml.find("\" type=\"final-read/no-answer\" />"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<skipped message=\"Gerät entnommen\" />"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<system-out>connect: pass (400 ms)\nfinal-read: pass (600 ms)\nRef1 = 16389 digits "
                       "[14500, 15900] fail\n</system-out>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find('\x01'), std::string::npos);
    // Every element that opens closes.
    for (const char* element : {"testsuite", "testcase", "properties", "failure", "system-out"})
        EXPECT_EQ(Count(xml, std::string("<") + element + ">") + Count(xml, std::string("<") + element + " "),
                  Count(xml, std::string("</") + element + ">"))
            << element;
}

} // namespace
} // namespace vorlo::report
