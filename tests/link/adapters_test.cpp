/*
 * Checks how adapters are found, listed and picked by port-ID, on a simulated driver that is set
 * up from JSON. Each test describes its adapters in bus order, builds a SimWorld from them and
 * runs the search, the survey or OpenLink on it. The position in the JSON is the driver index, so
 * the tests can tell which entry was taken even when port-IDs repeat. Chip types 5 and 9 are the
 * accepted ones here; 0 and 6 stand for foreign chips.
 */
#include "link/adapter_search.h"
#include "link/adapters.h"
#include "link/link_channel.h"
#include "link_fixture.h"

namespace vorlo {
namespace {

using testing::SimWorld;

// Joins the entries with a comma before each but the first, so two entries a and b give
// {"adapters":[a,b]} and an empty list gives an empty array.
std::string Adapters(const std::vector<std::string>& entries)
{
    std::string json = R"({"adapters":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) json += (i ? "," : "") + entries[i];
    return json + "]}";
}

TEST(Adapters, enumeration_skipsForeignChipsAndKeepsDriverIndices)
{
    SimWorld w(Adapters({R"({"chipType":6,"portId":7})", R"({"chipType":5,"portId":1001})",
                         R"({"chipType":0,"portId":8})", R"({"chipType":9,"eepromWords":{"67":1,"68":2}})"}));
    std::vector<AdapterEntry> list;
    // The indices stay those of the driver's own list, 1 and 3, with gaps where foreign chips were
    // skipped. Renumbering them to 0 and 1 would make a later open hit the wrong device.
    ASSERT_EQ(EnumerateAdapters(*w.driver, kSearchLimit, list), 2);
    EXPECT_EQ(list[0].portId, 1001u);
    EXPECT_EQ(list[0].driverIndex, 1u);
    EXPECT_EQ(list[1].portId, 65538u) << "word 67 is the high half";
    EXPECT_EQ(list[1].driverIndex, 3u);

    std::uint32_t id = 0;
    EXPECT_EQ(ReadPortId(*w.driver, 0, id), ft::NOT_SUPPORTED);
}

TEST(Adapters, search_logsHeaderCountEntriesAndDashes)
{
    // 4294967295 is the largest 32-bit port-ID and would print as -1 if it were treated as signed.
    // The foreign chip is neither counted nor numbered.
    SimWorld w(Adapters({R"({"chipType":5,"portId":4294967295})", R"({"chipType":6,"portId":3})"}));
    const auto list = SearchAdapters(*w.driver, w.log);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(w.log.lines, (std::vector<std::string>{"------ Suche Ports ------", "1 Ports gefunden:",
                                                      "1. port-ID: 4294967295", std::string(35, '-')}));
}

TEST(Adapters, noAdapter_searchListsZero)
{
    SimWorld w(R"({"adapters":[]})");
    SearchAdapters(*w.driver, w.log);
    EXPECT_EQ(w.log.lines, (std::vector<std::string>{"------ Suche Ports ------", "0 Ports gefunden:",
                                                      std::string(35, '-')}));
}

TEST(Adapters, heldOpenOrUnreadable_areSkippedSilently)
{
    SimWorld w(Adapters({R"({"chipType":5,"portId":1,"heldOpenElsewhere":true})",
                         R"({"chipType":5,"portId":2,"eepromReadFails":true})", R"({"chipType":5,"portId":3})"}));
    std::vector<AdapterEntry> list;
    ASSERT_EQ(EnumerateAdapters(*w.driver, kSearchLimit, list), 1);
    EXPECT_EQ(list[0].portId, 3u);
}

TEST(Adapters, duplicatePortId_listedTwice_openTakesTheFirst)
{
    SimWorld w(Adapters({R"({"chipType":6,"portId":9})", R"({"chipType":5,"portId":77,"device":{}})",
                         R"({"chipType":9,"portId":77,"device":{"hardwareId":1}})"}));
    std::vector<AdapterEntry> list;
    ASSERT_EQ(EnumerateAdapters(*w.driver, kSearchLimit, list), 2);
    // Port-ID 77 is at driver indices 1 and 2, and the open takes index 1. The next search fills
    // the same list anew, so its only entry is index 2.
    const FtHandle h = OpenLink(*w.env, 77, kLinkBaud);
    ASSERT_NE(h, 0u);
    // The first entry is now open, so a second search skips it.
    ASSERT_EQ(EnumerateAdapters(*w.driver, kSearchLimit, list), 1);
    EXPECT_EQ(list[0].driverIndex, 2u);
    CloseLink(*w.env, h);
}

TEST(Adapters, openLooksAmongTheFirstTwentyOnly)
{
    std::vector<std::string> many;
    for (int i = 1; i <= 21; ++i) many.push_back(R"({"chipType":5,"portId":)" + std::to_string(i) + "}");
    SimWorld w(Adapters(many));
    std::vector<AdapterEntry> list;
    EXPECT_EQ(EnumerateAdapters(*w.driver, kSearchLimit, list), 21);
    // Port-IDs equal positions here, so 21 is just past what OpenLink looks at and 20 is the last
    // it can reach. The search itself still lists all 21.
    EXPECT_EQ(OpenLink(*w.env, 21, kLinkBaud), 0u);
    const FtHandle h = OpenLink(*w.env, 20, kLinkBaud);
    EXPECT_NE(h, 0u);
    CloseLink(*w.env, h);
}

TEST(Adapters, searchListsAtMostFifty)
{
    std::vector<std::string> many;
    for (int i = 1; i <= 52; ++i) many.push_back(R"({"chipType":9,"portId":)" + std::to_string(i) + "}");
    SimWorld w(Adapters(many));
    EXPECT_EQ(SearchAdapters(*w.driver, w.log).size(), 50u);
}

// A busy adapter and an empty bus both list nothing; only the survey tells
// them apart, and the user must hear which one it is.
TEST(Adapters, survey_countsWhyDevicesWereLeftOut)
{
    // Each device falls into exactly one group, so listed, foreign, unopened and unreadable add up
    // to the number of adapters: 0 + 1 + 0 + 1 = 2 in the third case. The text names only the
    // groups that are not zero.
    const struct {
        std::vector<std::string> adapters;
        int listed, foreign, unopened, unreadable;
        const char* text; // for an empty list only
    } cases[] = {
        {{}, 0, 0, 0, 0, "kein Adapter angeschlossen"},
        {{R"({"chipType":5,"portId":1,"heldOpenElsewhere":true})"}, 0, 0, 1, 0,
         "nutzbare Adapter: 0 von 1 FTDI-Gerät(en); nicht zu öffnen: 1 (von einem anderen Programm belegt?)"},
        {{R"({"chipType":6,"portId":1})", R"({"chipType":9,"portId":2,"eepromReadFails":true})"}, 0, 1, 0, 1,
         "nutzbare Adapter: 0 von 2 FTDI-Gerät(en); anderer Chiptyp: 1; port-ID nicht lesbar: 1"},
        {{R"({"chipType":5,"portId":1,"heldOpenElsewhere":true})", R"({"chipType":5,"portId":2})"}, 1, 0, 1, 0,
         nullptr},
    };
    for (const auto& c : cases) {
        SimWorld w(Adapters(c.adapters));
        const AdapterSurvey s = SurveyAdapters(*w.driver, kSearchLimit);
        EXPECT_EQ(s.listStatus, ft::OK);
        EXPECT_EQ(s.devices, c.adapters.size());
        EXPECT_EQ(static_cast<int>(s.adapters.size()), c.listed);
        EXPECT_EQ(s.foreignChips, c.foreign);
        EXPECT_EQ(s.unopened, c.unopened);
        EXPECT_EQ(s.unreadable, c.unreadable);
        if (c.text) {
            EXPECT_EQ(SurveyText(s), c.text);
        }
    }
}

} // namespace
} // namespace vorlo
