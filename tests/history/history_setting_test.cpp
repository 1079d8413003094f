// What the history never does: crash or change a good operation on hostile
// text, show a password, accept a setting it cannot use.

#include "frontend/history_setting.h"
#include "history/postgres_url.h"
#include "history/record_text.h"
#include "history/record.h"
#include "history/sqlite_store.h"
#include "history/store_factory.h"
#include "tests/cli/cli_run.h"
#include "tests/history/pg_cluster.h"
#include "tests/update/hex_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vorlo::history;
using namespace vorlo::frontend;
using vorlo::cli::testing::Has;
using vorlo::cli::testing::TempDir;
using vorlo::cli::testing::Vorlo;
using Json = nlohmann::json;

namespace {

// Environment of one test: the station's own folder and the window's
// preferences in the test's folder, nothing set.
class Station : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", dir.Path("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
        unsetenv(kHistoryEnvVariable);
    }
    void TearDown() override
    {
        unsetenv(kHistoryEnvVariable);
        unsetenv("XDG_CONFIG_HOME");
    }
    void Preference(const std::string& line)
    {
        std::filesystem::create_directories(dir.Path("config/Halvenor"));
        std::ofstream(dir.Path("config/Halvenor/Vorlo5.conf")) << "[General]\n" << line << "\n";
    }
    std::vector<Record> Records(const std::string& path) { return SqliteStore(path).Query({}); }

    TempDir dir;
};

// ------------------------------------------------- a good operation stays good

std::string Firmware()
{
    return vorlo::test::Rec(0, 0, std::vector<std::uint8_t>(16, 1)) + "\n" + vorlo::test::kEnd + "\n";
}

TEST_F(Station, hostileFileNames_leaveTheOperationAsItIsAndAValidRecord)
{
    const std::string hostile = std::string("fw\xfc\x01") + "\xc3";
    const std::string hex = dir.Write(hostile + ".hex", Firmware());
    const std::string ini = dir.Path(hostile + ".ini");
    const std::string history = dir.Path("h.sqlite");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(const Json& details)> check;
    };
    const std::vector<Case> cases = {
        {"save", {"save", ini}, [](const Json&) {}},
        {"send", {"send", ini, "--yes"}, [](const Json& d) { EXPECT_EQ(d["settingsSent"].size(), 16u); }},
        {"flash",
         {"flash", hex, "--yes"},
         [&](const Json& d) {
             EXPECT_TRUE(Has(d["hexFileBytes"].get<std::string>(), "/fw\\xFC\\x01\\xC3.hex")) << d.dump();
             EXPECT_TRUE(Has(d["hexFile"].get<std::string>(), "/fw\xEF\xBF\xBD\x01\xEF\xBF\xBD.hex")) << d.dump();
             EXPECT_EQ(d["hexBytes"], Firmware().size());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--sim", "--virtual-time"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> off = args;
        off.insert(off.begin(), {"--history", "off"});
        if (std::string(c.name) == "save") std::filesystem::remove(ini);
        const auto unrecorded = Vorlo(off);
        if (std::string(c.name) == "save") std::filesystem::remove(ini);
        args.insert(args.begin(), {"--history", history});
        const auto run = Vorlo(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.status, unrecorded.status);
        EXPECT_EQ(run.out, unrecorded.out);
        EXPECT_EQ(run.err, unrecorded.err); // nothing to say about the history
        const auto records = Records(history);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front().operation, c.name);
        c.check(Json::parse(records.front().details));
        // The JSON form of the same run carries the record's state and no
        // invalid byte.
        args.push_back("--json");
        const auto json = Vorlo(args);
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_NO_THROW(Json::parse(json.out));
    }
    const auto listed = Vorlo({"--history", history, "history", "--json", "--include-simulated"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(Json::parse(listed.out)["records"].size(), 6u);
}

// ------------------------------------------------------------ no password

TEST_F(Station, urlsWithAPassword_neverShowIt)
{
    struct Case {
        const char* url;
        const char* shown;
        bool password;
    };
    const std::vector<Case> cases = {
        {"postgresql://vorlo:SECRET@127.0.0.1:1/line1", "postgresql://vorlo@127.0.0.1:1/line1", true},
        {"postgresql://vorlo@127.0.0.1:1/line1?password=SECRET&sslmode=disable", "postgresql://vorlo@127.0.0.1:1/line1",
         true},
        {"postgres://127.0.0.1:1/line1?options=-c%20x.y%3DSECRET", "postgresql://127.0.0.1:1/line1", false},
        {"postgresql://vorlo:SEC%52ET@%2Ftmp%2Fnone/line1", "postgresql://vorlo@%2Ftmp%2Fnone/line1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--history", c.url, "--sim", "--virtual-time", "--json", "read"},
              std::vector<std::string>{"--history", c.url, "history", "--json"}}) {
            const auto run = Vorlo(args);
            EXPECT_FALSE(Has(run.out + run.err, "SECRET")) << run.out << run.err;
            EXPECT_TRUE(Has(run.err, c.shown)) << run.err;
            EXPECT_EQ(Has(run.err, "~/.pgpass"), c.password) << run.err;
        }
    }
    // A URL with an unknown scheme is refused without its password too.
    const auto refused = Vorlo({"--history", "mysql://vorlo:SECRET@db/line1", "--sim", "read"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(Has(refused.err, "SECRET")) << refused.err;
}

TEST(PostgresUrl, passwordsAreFoundWhereLibpqReadsThem)
{
    struct Case {
        const char* text;
        std::vector<std::string> passwords;
    };
    const std::vector<Case> cases = {
        {"postgresql://u:SECRET@h/db", {"SECRET"}},
        {"--history=postgres://u:SEC%52ET@h:5432/db?sslmode=disable", {"SEC%52ET"}},
        {"postgresql://u@h/db?password=SECRET&sslmode=disable", {"SECRET"}},
        {"postgresql://u:ONE@h/db?application_name=x&pass%77ord=TWO", {"ONE", "TWO"}},
        {"postgresql://h/db/with:colon@not-a-user", {}},
        {"postgresql://u@h/db?passwordx=no&password=", {}},
        {"postgresql://u:@h/db", {}},
        {"/home/postgres/line.sqlite", {}},
        {"postgresql://a:X@h/db postgresql://b:Y@h/db?password=Z", {"X", "Y", "Z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> found;
        for (const auto& [at, length] : PgPasswordSpans(c.text))
            found.push_back(std::string(c.text).substr(at, length));
        EXPECT_EQ(found, c.passwords);
    }
}

// ps and /proc/PID/cmdline show the process title, readable by every user.
TEST_F(Station, aPasswordOnTheCommandLine_leavesTheProcessTitle)
{
    const std::string hex = dir.Write("fw.hex", Firmware());
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        close(in[1]);
        close(out[0]);
        // Asked before the flash, it waits on standard input with everything parsed.
        std::vector<std::string> args = {VORLO_CLI,
                                         "--history",
                                         "postgresql://vorlo:SECRET@127.0.0.1:1/line1?password=OTHER",
                                         "--sim",
                                         "--virtual-time",
                                         "flash",
                                         hex};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::string shown;
    char c = 0;
    while (shown.find("[j/N] ") == std::string::npos && read(out[0], &c, 1) == 1) shown += c;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string title{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
    close(in[1]); // no answer: nothing is flashed
    while (read(out[0], &c, 1) == 1) shown += c;
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(Has(shown, "[j/N] ")) << shown;
    EXPECT_FALSE(Has(title, "SECRET")) << title;
    EXPECT_FALSE(Has(title, "OTHER")) << title;
    EXPECT_TRUE(Has(title, std::string("postgresql://vorlo:******@127.0.0.1:1/line1?password=*****") + '\0' + "--sim"))
        << title;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(PostgresUrl, tlsRequiredForARemoteHostUnlessTheUrlSaysOtherwise)
{
    struct Case {
        const char* url;
        const char* sslmode; // what the store adds; "" none
        bool warned;
    };
    const std::vector<Case> cases = {
        {"postgresql://vorlo@dbhost/line1", "require", false},
        {"postgresql://vorlo@dbhost,127.0.0.1/line1", "require", false},
        {"postgresql://vorlo@localhost/line1", "", false},
        {"postgresql://vorlo@127.0.0.1:5433/line1", "", false},
        {"postgresql://vorlo@%2Fvar%2Frun%2Fpostgresql/line1", "", false},
        {"postgresql:///line1", "", false},
        {"postgresql://vorlo@dbhost/line1?sslmode=verify-full&sslrootcert=/etc/ca.pem", "", false},
        {"postgresql://vorlo@dbhost/line1?sslmode=disable", "", true},
        {"postgresql://vorlo@dbhost/line1?sslmode=prefer", "", true},
        {"postgresql://vorlo@localhost/line1?sslmode=disable", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        PgUrl url;
        std::string error;
        ASSERT_TRUE(ParsePgUrl(c.url, url, &error)) << error;
        std::string added;
        bool timeouts = false;
        for (const auto& [key, value] : PgDefaults(url)) {
            if (key == "sslmode") added = value;
            if (key == "tcp_user_timeout" || key == "keepalives") timeouts = true;
            EXPECT_NE(key, "options"); // connection poolers refuse startup options
        }
        EXPECT_EQ(added, c.sslmode);
        EXPECT_TRUE(timeouts);
        bool warned = false;
        for (const auto& line : PgUrlWarnings(url, PgDisplayName(url))) warned = warned || Has(line, "sslmode");
        EXPECT_EQ(warned, c.warned);
    }
    // PGSSLMODE is the station's own word on it.
    setenv("PGSSLMODE", "verify-ca", 1);
    PgUrl url;
    ASSERT_TRUE(ParsePgUrl("postgresql://vorlo@dbhost/line1", url, nullptr));
    for (const auto& [key, value] : PgDefaults(url)) EXPECT_NE(key, "sslmode");
    unsetenv("PGSSLMODE");
    // A URL libpq cannot read is refused without repeating it.
    std::string error;
    EXPECT_FALSE(ParsePgUrl("postgresql://vorlo:SECRET@[::1/line1", url, &error));
    EXPECT_FALSE(Has(error, "SECRET"));
}

// ------------------------------------------------------ one setting, checked

TEST_F(Station, badSettings_areUsageErrorsNamingWhereTheyCameFrom)
{
    struct Case {
        const char* name;
        std::string option;      // --history
        std::string environment; // VORLO_HISTORY
        std::string preference;  // History in the window's preferences
        std::vector<std::string> command;
        const char* named; // in the error
    };
    const std::string missing = dir.Path("no/such/folder/h.sqlite");
    const std::vector<Case> cases = {
        {"unknown scheme in the environment", "", "pgsql://h/db", "", {"history"}, "VORLO_HISTORY"},
        {"unknown scheme in the environment, device command", "", "mysql://x", "", {"--sim", "identify"},
         "VORLO_HISTORY"},
        {"unknown scheme in the preferences", "", "", "History=mysql://x", {"--sim", "identify"}, "Vorlo5.conf"},
        {"missing folder on the command line", missing, "", "", {"--sim", "read"}, "no/such/folder"},
        {"missing folder in the environment", "", missing, "", {"--sim", "read"}, "no/such/folder"},
        {"missing folder in the preferences", "", "", "History=" + missing, {"history"}, "no/such/folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.environment.empty()) setenv(kHistoryEnvVariable, c.environment.c_str(), 1);
        else unsetenv(kHistoryEnvVariable);
        Preference(c.preference);
        std::vector<std::string> args = c.command;
        if (!c.option.empty()) args.insert(args.begin(), {"--history", c.option});
        const auto run = Vorlo(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(Has(run.err, c.named)) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(std::filesystem::exists(dir.Path("no"))); // never made
    }
}

TEST_F(Station, theWindowsPreference_isHonouredByTheCommandLine)
{
    const std::string file = dir.Path("line.sqlite");
    Preference("History=" + file);
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "read"}).status, 0);
    EXPECT_EQ(Records(file).size(), 1u);
    // The environment comes before it, the option before both.
    const std::string other = dir.Path("other.sqlite");
    setenv(kHistoryEnvVariable, other.c_str(), 1);
    ASSERT_EQ(Vorlo({"--sim", "--virtual-time", "read"}).status, 0);
    ASSERT_EQ(Vorlo({"--history", "off", "--sim", "--virtual-time", "read"}).status, 0);
    EXPECT_EQ(Records(file).size(), 1u);
    EXPECT_EQ(Records(other).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("data/vorlo/history.sqlite")));
}

TEST_F(Station, theOperatorNamedForTheStationIsRecorded)
{
    const std::string file = dir.Path("h.sqlite");
    setenv(kOperatorEnvVariable, "Anna Müller", 1);
    const auto run = Vorlo({"--history", file, "--sim", "--virtual-time", "read"});
    unsetenv(kOperatorEnvVariable);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Records(file).front().user, "Anna Müller");
}

// ------------------------------------------------------- stored before said

TEST_F(Station, theJsonResultSaysWhatBecameOfTheRecord_andRequiredModeFailsWhenItIsLost)
{
    std::filesystem::create_directories(dir.Path("folder.sqlite")); // no file can be made there
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* required; // VORLO_HISTORY_REQUIRED, "" unset
        int status;
        const char* history;
        const char* code; // error code, "" none
    };
    const std::vector<Case> cases = {
        {"stored", {"--history", dir.Path("h.sqlite")}, "", 0, "stored", ""},
        {"kept", {"--history", "postgresql://vorlo@127.0.0.1:1/line1"}, "", 0, "kept", ""},
        {"off", {"--history", "off"}, "", 0, "off", ""},
        {"off and required", {"--history", "off", "--history-required"}, "", 0, "off", ""},
        {"lost", {"--history", dir.Path("folder.sqlite")}, "", 0, "lost", ""},
        {"lost and required", {"--history", dir.Path("folder.sqlite"), "--history-required"}, "", 1, "lost",
         "history-lost"},
        {"lost and required by the environment", {"--history", dir.Path("folder.sqlite")}, "1", 1, "lost",
         "history-lost"},
        {"stored and required", {"--history", dir.Path("h.sqlite"), "--history-required"}, "yes", 0, "stored", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.required) setenv(kRequiredEnvVariable, c.required, 1);
        else unsetenv(kRequiredEnvVariable);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--sim", "--virtual-time", "--json", "read"});
        const auto run = Vorlo(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        const Json document = Json::parse(run.out);
        EXPECT_EQ(document["history"], c.history);
        if (*c.code) EXPECT_EQ(document["error"]["code"], c.code) << document.dump();
        else EXPECT_TRUE(document["ok"].get<bool>()) << document.dump();
    }
    unsetenv(kRequiredEnvVariable);
    // Each device of several says its own.
    const auto several = Vorlo({"--history", dir.Path("h.sqlite"), "--sim=" VORLO_SCENARIO_DIR "/production-line.json",
                                "--virtual-time", "--port", "all", "--json", "identify"});
    const Json devices = Json::parse(several.out)["devices"];
    ASSERT_EQ(devices.size(), 8u);
    for (const auto& device : devices) EXPECT_EQ(device["history"], "stored");
}

// A server that takes connections and never answers: a local port whose
// queue the kernel fills while nobody accepts.
class BlackHole {
public:
    BlackHole()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), size) == 0 && listen(fd_, 64) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~BlackHole() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(Station, aServerThatNeverAnswers_costsARunItsRecordsWaitingNotAHang)
{
    BlackHole server;
    ASSERT_NE(server.port(), 0);
    const std::string url = "postgresql://vorlo@127.0.0.1:" + std::to_string(server.port()) + "/line1";
    const auto run = Vorlo({"--history", url, "--sim", "--virtual-time", "--json", "read"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Json::parse(run.out)["history"], "kept");
    EXPECT_TRUE(Has(run.err, "nicht erreichbar")) << run.err;
    SqliteStore station(dir.Path("data/vorlo/history.sqlite"));
    EXPECT_EQ(station.Backlog(10).size(), 1u);
}

// ------------------------------------------------------ least privilege

TEST_F(Station, theOwnerMakesTheTablesOnce_aStationLoginOnlyAddsAndReads)
{
    auto& cluster = vorlo::history::testing::SharedCluster();
    ASSERT_TRUE(cluster.error().empty()) << cluster.error();
    const std::string owner = cluster.NewDatabase(false);
    const std::string station = "postgresql://station@" + owner.substr(owner.find('@') + 1);
    cluster.Sql(owner, "CREATE ROLE station LOGIN"); // once per cluster; there already on later runs
    const auto read = [&] {
        return Json::parse(Vorlo({"--history", station, "--sim", "--virtual-time", "--json", "read"}).out)["history"];
    };

    // Before the owner made them, a station's records wait.
    EXPECT_EQ(read(), "kept");
    const auto migrated = Vorlo({"--history", owner, "history", "migrate"});
    ASSERT_EQ(migrated.status, 0) << migrated.err;
    for (const char* grant : {"GRANT SELECT ON history_schema TO station", "GRANT SELECT, INSERT ON records TO station",
                              "GRANT USAGE ON SEQUENCE records_id_seq TO station"})
        ASSERT_EQ(cluster.Sql(owner, grant), "");

    struct Change {
        const char* name;
        const char* statement; // by the owner, as a newer tool's migrate would
        const char* history;
    };
    const std::vector<Change> changes = {
        {"as migrated", "SELECT 1", "stored"},
        {"a newer schema that only adds", "ALTER TABLE records ADD COLUMN inspector TEXT", "stored"},
        {"a newer schema that needs a newer writer", "UPDATE history_schema SET version = 2", "kept"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(cluster.Sql(owner, c.statement), "");
        EXPECT_EQ(read(), c.history);
    }
    // Every record arrives: the one kept before the tables were there with
    // the first run after, the one kept while the schema was too new with
    // the reading.
    ASSERT_EQ(cluster.Sql(owner, "UPDATE history_schema SET version = 1"), "");
    const auto listed = Vorlo({"--history", station, "history", "--include-simulated", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(Json::parse(listed.out)["records"].size(), 4u);
}

// A line of stations shares one server: each process holds one connection,
// however many adapters it runs, so the server's limit is set by stations.
TEST_F(Station, severalAdaptersOfOneProcess_shareOneConnection)
{
    auto& cluster = vorlo::history::testing::SharedCluster();
    ASSERT_TRUE(cluster.error().empty()) << cluster.error();
    const std::string owner = cluster.NewDatabase();
    const std::string line = "postgresql://line@" + owner.substr(owner.find('@') + 1);
    cluster.Sql(owner, "CREATE ROLE line LOGIN"); // once per cluster; there already on later runs
    ASSERT_EQ(cluster.Sql(owner, "ALTER ROLE line CONNECTION LIMIT 1"), "");
    for (const char* grant : {"GRANT SELECT ON history_schema TO line", "GRANT SELECT, INSERT ON records TO line",
                              "GRANT USAGE ON SEQUENCE records_id_seq TO line"})
        ASSERT_EQ(cluster.Sql(owner, grant), "");
    const auto run = Vorlo({"--history", line, "--sim=" VORLO_SCENARIO_DIR "/production-line.json", "--virtual-time",
                            "--json", "--port", "all", "identify"});
    const Json devices = Json::parse(run.out)["devices"];
    ASSERT_EQ(devices.size(), 8u) << run.out;
    for (const auto& d : devices) EXPECT_EQ(d["history"], "stored") << d.dump();
    EXPECT_FALSE(Has(run.err, "Verlauf")) << run.err;
}

// ------------------------------------------------------ reading it safely

TEST(RecordText, csvCellsASpreadsheetWouldEvaluateAreMadeText)
{
    struct Case {
        const char* message;
        const char* cell; // as it stands between the commas
    };
    const std::vector<Case> cases = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+49 30", "'+49 30"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tcmd", "'\tcmd"},
        {"\rcmd", "\"'\rcmd\""},
        {"Gerät stumm", "Gerät stumm"},
        {"a=b", "a=b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Record r;
        r.message = c.message;
        r.details = "{}";
        EXPECT_TRUE(Has(RecordCsvLine(r), std::string(",") + c.cell + ",0,")) << RecordCsvLine(r);
    }
}

TEST(RecordText, tableShowsControlCharactersEscapedAndAlignsByDisplayWidth)
{
    Record r;
    r.id = 7;
    r.station = "st\x1b]0;x\x07";
    r.operation = "read";
    r.message = "kaputt\x1b[2J\r\n";
    const std::string line = RecordTableLine(r);
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_TRUE(Has(line, "kaputt\\x1B[2J\\x0D\\x0A")) << line;
    EXPECT_EQ(DisplayWidth("Gerät"), 5u);
    EXPECT_EQ(DisplayWidth("日本"), 4u);
    EXPECT_EQ(DisplayWidth("e\xCC\x81"), 1u); // e and a combining acute
}

TEST_F(Station, tableColumnsLineUpInBothLanguages)
{
    const std::string file = dir.Path("h.sqlite");
    Record r;
    r.uid = "a";
    r.timeMs = 1767225600000;
    r.station = "Prüfplatz-ä";
    r.portId = 1001;
    r.hardwareId = 5001;
    r.firmwareVersion = 53;
    r.operation = "calibrate";
    r.ok = true;
    SqliteStore(file).Add({r});
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        const auto lines = vorlo::cli::testing::Lines(Vorlo({"--lang", language, "--history", file, "history"}).out);
        ASSERT_EQ(lines.size(), 2u);
        const std::string head = std::string(language) == "de" ? "Vorgang" : "Operation";
        EXPECT_EQ(DisplayWidth(lines[0].substr(0, lines[0].find(head))),
                  DisplayWidth(lines[1].substr(0, lines[1].find("calibrate"))));
        EXPECT_EQ(DisplayWidth(lines[0].substr(0, lines[0].find("FW"))),
                  DisplayWidth(lines[1].substr(0, lines[1].find("5001") + 4)) + 2 + 3);
    }
}

} // namespace
