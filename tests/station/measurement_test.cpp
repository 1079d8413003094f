// Measurements in a recipe: what --check refuses, how a value is judged and
// told, and what the statistics over several read-alls come to.

#include "common/translate.h"
#include "station/measurement.h"
#include "station/recipe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorlo::station {
namespace {

// Writes a recipe file into a temp directory named after the process ID, so test processes running
// side by side don't overwrite each other's files. A second call with the same name replaces the
// file. Binary mode keeps the bytes as given, and the unnamed stream closes at the end of its
// statement, so the text is complete on disk before the path is returned.
std::string Write(const std::string& name, const std::string& text)
{
    const auto dir = std::filesystem::temp_directory_path() / ("vorlo-measurement-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

const std::string kHead = "[recipe]\nname=Serie A\nhardwareId=5001\n"; // lines 1-3

// Switches the messages to another language for one block. The destructor sets German, not the
// language that was active before, because the expectations outside such a block are German text.
class LanguageScope {
public:
    explicit LanguageScope(const std::string& language) { SetupTranslation(nullptr, language); }
    ~LanguageScope() { SetupTranslation(nullptr, "de"); }
};

TEST(Measurement, theShiftRecipePassesTheCheck_itsMeasurementsRunLast)
{
    const LoadedRecipe r = LoadRecipe(VORLO_SCENARIO_DIR "/station-measured.ini");
    // The text after << is evaluated only when the check fails, so front() isn't called on an
    // empty list of problems.
    ASSERT_TRUE(r.ok()) << r.problems.front().message;
    EXPECT_EQ(StepNames(r.recipe.Steps()), (std::vector<std::string>{"connect", "final-read", "measure"}));
    ASSERT_EQ(r.recipe.measurements.size(), 6u);
    const MeasurementDefinition& noise = r.recipe.measurements[5];
    EXPECT_EQ(noise.name, "Noise");
    EXPECT_EQ(noise.source, "noise(T)");
    EXPECT_EQ(noise.samples, 10);
    // A limit left out stays empty instead of becoming 0, which would be a real lower limit.
    EXPECT_EQ(noise.low, std::nullopt);
    EXPECT_EQ(noise.high, 25.0);
    EXPECT_EQ(noise.marginalHigh, 15.0);
    EXPECT_EQ(noise.unit, "digits");
    // A statistic without samples= takes ten; a plain value one.
    const LoadedRecipe defaults =
        LoadRecipe(Write("defaults.ini", kHead + "[measurement S]\nsource=span(TK)\nhigh=9\n[measurement W]\n"
                                                 "source=toff-ton\nlow=0\n"));
    ASSERT_TRUE(defaults.ok()) << defaults.problems.front().message;
    EXPECT_EQ(defaults.recipe.measurements[0].samples, 10);
    EXPECT_EQ(defaults.recipe.measurements[1].samples, 1);
    // The source is written in lower case here and as Toff-Ton further down, so names have to be
    // matched without regard to case.
    EXPECT_EQ(defaults.recipe.measurements[1].parsed.value, MeasurementSource::Value::Window);
}

// Each case appends one faulty section to a good head and looks for the file, the line and the
// reason together in one message.
TEST(Measurement, everyFaultOfAMeasurementIsRefusedWithFileAndLine)
{
    struct Case {
        std::string name;
        std::string section; // from line 4
        int line;
        std::string said;
    };
    // A wrong key is expected at its own line, and a missing source or limit at the section
    // header, since there is no line of its own to point to. When two values contradict each
    // other, the low side is named: low= at 7 in "low above high", marginalLow= at 8 in "band
    // crossed".
    const std::vector<Case> cases = {
        {"unknown source", "[measurement A]\nsource=Toof\nhigh=5\n", 5,
         "source: unbekannte Messgröße \"Toof\"; gemeint ist wohl \"Toff\""},
        {"unknown statistic", "[measurement A]\nsource=median(T)\nhigh=5\n", 5, "source: unbekannte Messgröße \"median(T)\"; gemeint ist wohl \"mean(T)\""},
        {"no source", "[measurement A]\nhigh=5\n", 4, "[measurement A] braucht die Messgröße (source=...)"},
        {"no limit", "[measurement A]\nsource=T\nunit=digits\n", 4, "[measurement A] braucht eine Grenze (low=... und/oder high=...)"},
        {"low above high", "[measurement A]\nsource=T\nhigh=14500\nlow=15900\n", 7, "low=15900 liegt über high=14500"},
        {"limit no number", "[measurement A]\nsource=T\nlow=0x10\n", 6, "low: erwartet eine Zahl wie 14500 oder -2.5, erhalten \"0x10\""},
        {"band outside", "[measurement A]\nsource=T\nlow=100\nhigh=200\nmarginalHigh=250\n", 8,
         "marginalHigh=250 liegt außerhalb der Grenzen (erlaubt 100 bis 200)"},
        {"band below", "[measurement A]\nsource=T\nlow=100\nhigh=200\nmarginalLow=50\n", 8,
         "marginalLow=50 liegt außerhalb der Grenzen"},
        {"band without its limit", "[measurement A]\nsource=T\nhigh=200\nmarginalLow=150\n", 7,
         "marginalLow gilt nur mit low"},
        {"band crossed", "[measurement A]\nsource=T\nlow=0\nhigh=200\nmarginalLow=150\nmarginalHigh=50\n", 8,
         "marginalLow=150 liegt über marginalHigh=50"},
        {"no samples", "[measurement A]\nsource=noise(T)\nhigh=9\nsamples=0\n", 7, "samples: erwartet eine Zahl von 1 bis 100, erhalten \"0\""},
        {"too many samples", "[measurement A]\nsource=noise(T)\nhigh=9\nsamples=101\n", 7, "samples: erwartet eine Zahl von 1 bis 100, erhalten \"101\""},
        {"samples of a plain value", "[measurement A]\nsource=T\nhigh=9\nsamples=5\n", 7, "samples gilt nur für eine Statistik"},
        {"name twice", "[measurement A]\nsource=T\nhigh=9\n[measurement a]\nsource=TK\nhigh=9\n", 7,
         "Abschnitt [measurement a] steht zweimal in der Datei"},
        {"unknown key", "[measurement A]\nsource=T\nhigh=9\nmarginal=3\n", 7,
         "unbekannter Schlüssel \"marginal\" in [measurement A]"},
        {"mistyped section", "[measurment A]\nsource=T\n", 4, "unbekannter Abschnitt [measurment A]; gemeint ist wohl \"measurement\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("case.ini", kHead + c.section);
        const LoadedRecipe r = LoadRecipe(path);
        // Has to stop the test here, because the failure text further down takes the first problem
        // and there would be none.
        ASSERT_FALSE(r.ok());
        const std::string where = path + ", Zeile " + std::to_string(c.line) + ": ";
        bool said = false;
        // The reason must follow the position directly in the same message; a right line in one
        // problem and a right reason in another don't count. Further problems beside the expected
        // one are allowed.
        for (const auto& p : r.problems) said = said || p.message.find(where + c.said) != std::string::npos;
        EXPECT_TRUE(said) << r.problems.front().message;
    }
}

// Covers the three outcomes at their exact edges, then the failure text and the JSON made from a
// measured value.
TEST(Measurement, limitsAreInclusive_aValueInTheBandPassesMarkedMarginal_andIsToldInBothLanguages)
{
    MeasurementDefinition ref1;
    ref1.name = "Ref1";
    ref1.unit = "digits";
    ref1.low = 14500;
    ref1.high = 15900;
    ref1.marginalLow = 14800;
    ref1.marginalHigh = 15600;
    using O = MeasurementOutcome;
    // The outer limits still belong to the marginal band and the inner ones to the pass: 14500 is
    // marginal and 14499 fails, while 14800 passes and 14799.5 is marginal. NAN needs its own row
    // because comparisons with it are false, so a check that only asks for "below low" or "above
    // high" would let it through.
    const std::vector<std::pair<double, O>> values = {
        {14499, O::Fail},     {14500, O::Marginal}, {14799.5, O::Marginal}, {14800, O::Pass}, {15600, O::Pass},
        {15600.5, O::Marginal}, {15900, O::Marginal}, {15901, O::Fail},      {NAN, O::Fail},
    };
    for (const auto& [value, outcome] : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(JudgeMeasurement(ref1, value), outcome);
    }
    MeasurementDefinition noise;
    noise.name = "Noise";
    noise.high = 25;
    // Without a lower limit even a hugely negative value passes, and without marginal limits it
    // isn't marked.
    EXPECT_EQ(JudgeMeasurement(noise, -1e9), O::Pass);

    const MeasuredValue failed{ref1, 16230, O::Fail};
    EXPECT_EQ(MeasurementFailureText(failed), "Ref1 = 16230 digits, erlaubt 14500 bis 15900");
    // 28.0125 is told with two decimals, while the whole number above has none. With no unit and
    // only one limit, the text leaves out the unit and says "bis" alone.
    EXPECT_EQ(MeasurementFailureText({noise, 28.0125, O::Fail}), "Noise = 28,01, erlaubt bis 25");
    {
        // The inner block ends this scope early, so German is back before the rest of the test
        // runs.
        LanguageScope english("en");
        EXPECT_EQ(MeasurementFailureText(failed), "Ref1 = 16230 digits, allowed 14500 to 15900");
        EXPECT_EQ(MeasurementFailureText({noise, 28.0125, O::Fail}), "Noise = 28.01, allowed up to 25");
    }
    // The comparison is on the whole string, so the order of the keys counts too. Missing limits
    // must appear as null, not be left out, and the number keeps its decimal point whatever the
    // language.
    const auto j = MeasurementJson({noise, 12.5, O::Pass});
    EXPECT_EQ(j.dump(), R"({"name":"Noise","source":"","value":12.5,"low":null,"high":25.0,"marginalLow":null,)"
                        R"("marginalHigh":null,"unit":"","outcome":"pass"})");
}

TEST(Measurement, sourcesAreTheRecordsValues_derivedOnes_andStatisticsOverTheSamples)
{
    std::vector<StatusRecord> records(4);
    // The four values average exactly 15000 and lie 10, -10, 4 and -4 away from it, which keeps
    // the expected statistics easy to work out by hand.
    const int t[] = {15010, 14990, 15004, 14996};
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].t = static_cast<std::uint16_t>(t[i]);
        // The names count from 0, so Ref1 is the middle value 15000 and Ref2 the last, 15300.
        records[i].references = {14800, 15000, 15300};
        records[i].settings[15] = 1; // the middle reaction speed: Tref is Ref1
        records[i].ton = 14550;
        records[i].toff = 14775;
        // More than 16 bits can hold, so a counter cut to that width would show as a wrong value.
        records[i].counter = 70000;
    }
    // A plain source reads the first record only, hence T is 15010, while the statistics use all
    // four. The noise divides by one less than the number of samples: (100 + 100 + 16 + 16) / 3 is
    // about 77.33, and its root about 8.79. Dividing by 4 would give about 7.62 and fail.
    const struct {
        const char* source;
        double value;
    } cases[] = {
        {"T", 15010},          {"Tref", 15000},        {"Ref2", 15300},     {"Counter", 70000},
        {"Toff-Ton", 225},     {"T-Tref", 10},         {"min(T)", 14990},   {"max(T)", 15010},
        {"mean(T)", 15000},  {"span(T)", 20},        {"mean(T-Tref)", 0},
        {"noise(T)", std::sqrt((10.0 * 10 + 10 * 10 + 4 * 4 + 4 * 4) / 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto source = ParseMeasurementSource(c.source);
        ASSERT_TRUE(source);
        EXPECT_NEAR(MeasureSource(*source, records), c.value, 1e-9);
    }
    // An empty argument, an unclosed bracket and an empty text each give no source instead of a
    // guess.
    EXPECT_FALSE(ParseMeasurementSource("noise()"));
    EXPECT_FALSE(ParseMeasurementSource("noise(T"));
    EXPECT_FALSE(ParseMeasurementSource(""));
}

} // namespace
} // namespace vorlo::station
