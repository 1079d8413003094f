// Several adapters at once, as a production line runs them.

#include "tests/cli/cli_run.h"
#include "tests/update/hex_text.h"

#include <nlohmann/json.hpp>

namespace vorlo::cli {
namespace {

using testing::Has;
using testing::Lines;
using testing::TempDir;
using testing::Vorlo;

// VORLO_SCENARIO_DIR has to be a string literal, because it is joined to the pieces on either side
// at compile time to give one argument. The tests below count on eight adapters in this scenario,
// 1001 to 1008, of which 1003, 1005 and 1007 fail to flash.
const std::string kLine = "--sim=" VORLO_SCENARIO_DIR "/production-line.json";

std::string ShortImage(const TempDir& dir)
{
    std::string hex;
    // The address runs 0, 32, up to 160, so the image is six records of 32 bytes covering 0 to
    // 191.
    for (std::uint16_t a = 0; a < 192; a += 32) hex += vorlo::test::Data(a, 32, static_cast<std::uint8_t>(a)) + "\n";
    return dir.Write("short.hex", hex + vorlo::test::kEnd + "\n");
}

// One bad device must not stop the others: the three failures turn the exit status to 1, yet the
// five good devices still finish and get their OK row.
TEST(ProductionLine, flashAll_theGoodFinish_eachFailureNamed_exitOne)
{
    TempDir dir;
    const auto image = ShortImage(dir);
    const auto r = Vorlo({kLine, "--virtual-time", "--port", "all", "flash", image, "--yes"});
    EXPECT_EQ(r.status, 1);
    // Every line of a device carries its PortId, whole.
    for (const auto& l : Lines(r.out)) {
        // Only the lines ahead of the closing summary need a prefix, so its dashes or its count
        // line end the loop.
        if (Has(l, "------") || Has(l, "von 8")) break;
        // rfind with position 0 matches at the start of the line only.
        EXPECT_EQ(l.rfind("[10", 0), 0u) << l;
    }
    for (const char* good : {"1001", "1002", "1004", "1006", "1008"}) {
        EXPECT_TRUE(Has(r.out, std::string("[") + good + "] Programmierung erfolgreich!")) << good;
        EXPECT_TRUE(Has(r.out, std::string(good) + "        OK")) << r.out;
    }
    EXPECT_TRUE(Has(r.out, "1003        Fehler (Status 1)   keine Antwort vom Gerät")) << r.out;
    EXPECT_TRUE(Has(r.out, "1005        Fehler (Status 1)   Fehler: Block 1 nach 10 Versuchen")) << r.out;
    EXPECT_TRUE(Has(r.out, "1007        Fehler (Status 1)")) << r.out;
    EXPECT_TRUE(Has(r.out, "5 von 8 Geräten erfolgreich")) << r.out;
}

TEST(ProductionLine, json_oneDocumentNamingEachDevice)
{
    TempDir dir;
    const auto image = ShortImage(dir);
    const auto r = Vorlo({kLine, "--virtual-time", "--port", "all", "--json", "flash", image, "--yes"});
    EXPECT_EQ(r.status, 1);
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["ok"], false);
    // Fatal on a wrong count, because devices[0] is indexed further down.
    ASSERT_EQ(doc["devices"].size(), 8u);
    for (const auto& d : doc["devices"]) {
        const bool failing = d["portId"] == 1003 || d["portId"] == 1005 || d["portId"] == 1007;
        EXPECT_EQ(d["ok"], !failing) << d["portId"];
        EXPECT_EQ(d["exitStatus"], failing ? 1 : 0);
        // The device's own result document repeats the status, and the two must agree.
        EXPECT_EQ(d["result"]["exitStatus"], d["exitStatus"]);
        EXPECT_FALSE(d["log"].empty());
    }
    EXPECT_EQ(doc["devices"][0]["log"].back(), "Bitte neu verbinden!");
}

TEST(ProductionLine, readTwoPorts_andAPortThatIsNotListed)
{
    const auto two = Vorlo({kLine, "--virtual-time", "--port", "1002", "--port", "1008", "read"});
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_TRUE(Has(two.out, "[1002] Mit Gerät verbunden."));
    EXPECT_TRUE(Has(two.out, "[1008] Mit Gerät verbunden."));
    EXPECT_FALSE(Has(two.out, "[1001]"));

    // One unlisted port makes the whole call a usage error, even though 1001 beside it exists; the
    // message lists the ports to choose from.
    const auto unknown = Vorlo({kLine, "--virtual-time", "--port", "1001", "--port", "42", "read"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(Has(unknown.err, "42")) << unknown.err;
    EXPECT_TRUE(Has(unknown.err, "1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008")) << unknown.err;
}

TEST(ProductionLine, withoutYes_nothingIsChanged)
{
    TempDir dir;
    const auto image = ShortImage(dir);
    // The input would answer yes for both devices, so the refusal comes from the missing --yes and
    // not from an unanswered question.
    const auto r = Vorlo({kLine, "--virtual-time", "--port", "1001", "--port", "1002", "flash", image}, "j\nj\n");
    EXPECT_EQ(r.status, 2) << "one usage error up front";
    EXPECT_EQ(r.out, "") << "no device was touched";
    EXPECT_EQ(testing::Lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(Has(r.err, "--yes")) << r.err;
}

} // namespace
} // namespace vorlo::cli

namespace vorlo::cli {
namespace {

TEST(ProductionLine, simState_keepsWhatEveryThreadSent)
{
    testing::TempDir dir;
    const std::string two = "--sim=" VORLO_SCENARIO_DIR "/two-adapters.json";
    const auto state = dir.Path("st.json");
    const auto ini = dir.Path("dev.ini");
    ASSERT_EQ(testing::Vorlo({two, "--virtual-time", "--port", "1001", "save", ini}).status, 0);
    std::string text = dir.Read("dev.ini");
    // The search is case-sensitive, so it passes over the "on=" inside Version=. The replacement
    // stops before the newline and leaves the following lines intact.
    const auto pos = text.find("On=");
    text.replace(pos, text.find('\n', pos) - pos, "On=150");
    dir.Write("dev.ini", text);

    const auto sent = testing::Vorlo({two, "--virtual-time", "--sim-state", state, "--port", "all", "send", ini, "--yes"});
    ASSERT_EQ(sent.status, 0) << sent.out << sent.err;
    for (const char* port : {"1001", "1002"}) {
        const auto read = testing::Vorlo({two, "--virtual-time", "--sim-state", state, "--port", port, "read", "--json"});
        ASSERT_EQ(read.status, 0) << read.err;
        // Byte 6 of the settings is On. Each port is read back in a run of its own, so a state
        // file that kept only one thread's device would show here.
        EXPECT_EQ(nlohmann::json::parse(read.out)["settings"]["bytes"][6], 150) << port;
    }
}

} // namespace
} // namespace vorlo::cli
