// One history however it is spread (a file passed over for the next one, a
// file another account made read-only), and a backlog that keeps going past
// a record the server refuses.

#include "frontend/history_setting.h"
#include "history/backlog.h"
#include "history/sqlite_store.h"
#include "history/store_factory.h"
#include "tests/cli/cli_run.h"
#include "tests/history/pg_cluster.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace vorlo::history;
using namespace vorlo::frontend;
using vorlo::cli::testing::Has;
using vorlo::cli::testing::Lines;
using vorlo::cli::testing::TempDir;
using vorlo::cli::testing::Vorlo;
using Json = nlohmann::json;

namespace {

// Only uid, time and operation differ between the records, as these are what the tests sort by,
// look for or have refused.
Record Made(const std::string& uid, std::int64_t timeMs, const std::string& operation = "read")
{
    Record r;
    r.uid = uid;
    r.timeMs = timeMs;
    r.station = "st1";
    r.user = "tech";
    r.program = "vorlo";
    r.version = "5.32";
    r.operation = operation;
    r.ok = true;
    return r;
}

// The status is the exit code, or 128 plus the signal number if the program was killed: signal 9
// gives 137. It is -1 until a run has filled it in.
struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// The vorlo program as another account than the files' owner: as root the
// user nobody, for whom the test's files are read-only; otherwise the
// caller, with the files made read-only.
Run VorloAsAnotherAccount(const std::vector<std::string>& args, const TempDir& dir)
{
    const std::string out = dir.Path("child.out");
    const std::string err = dir.Path("child.err");
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before the account changes, since nobody may have no right to create files in the
        // test's folder. The descriptors stay usable after setuid and across execv.
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(o, 1);
        dup2(e, 2);
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            // The group has to change first: once setuid has given up root, setgid would be
            // refused. Exit code 126 marks a failed switch, and 127 below a program that could not
            // be started.
            if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(126);
        }
        std::vector<std::string> all = {VORLO_CLI};
        all.insert(all.end(), args.begin(), args.end());
        // argv holds pointers into the strings of all, so it is filled only once all is complete;
        // a later insert could move them. execv needs the null pointer at the end.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit ends the child without running the exit handlers or
        // flushing the stdio buffers it copied from the test process.
        _exit(127);
    }
    int status = 0;
    // Waits for the child to end before its output is read, so that both files are complete.
    waitpid(pid, &status, 0);
    Run r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = dir.Read("child.out");
    r.err = dir.Read("child.err");
    return r;
}

// The mode alone does not stop root from writing, which is why the tests pair this with
// VorloAsAnotherAccount.
void MakeReadOnly(const std::string& path)
{
    // For nobody the file and folder of root are read-only anyway.
    chmod(path.c_str(), 0444);
}

// Gives each test its own folder and an environment in which no history of the caller's account
// can be picked up.
class Chain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Moves the default data folder into the test's own. The backlog test depends on it: it
        // puts its files under data/vorlo and does not name them on the command line.
        setenv("XDG_DATA_HOME", dir.Path("data").c_str(), 1);
        unsetenv(kHistoryEnvVariable);
    }
    // Keeps the order of the listing, so callers can check the sorting too. Json::parse throws on
    // anything but JSON, so they check the exit status first.
    static std::vector<std::string> Uids(const std::string& out)
    {
        std::vector<std::string> uids;
        const Json document = Json::parse(out);
        for (const auto& r : document["records"]) uids.push_back(r["uid"]);
        return uids;
    }
    TempDir dir;
};

TEST_F(Chain, everyFileIsReadAsOneHistory)
{
    const std::string path = dir.Path("h.sqlite");
    SqliteStore(path).Add({Made("old", 1000)});
    SqliteStore(ChainFile(path, 1)).Add({Made("newer", 2000)});
    // Number 2 is left out on purpose: a gap in the chain must not end the search for further
    // files.
    SqliteStore(ChainFile(path, 3)).Add({Made("newest", 3000)});
    const auto listed = Vorlo({"--history", path, "history", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(Uids(listed.out), (std::vector<std::string>{"newest", "newer", "old"}));
    // The first record listed is the newest, which lies in file 3. Its id from the joint listing
    // must lead "show" back to that same record, whichever file holds it.
    const auto third = Json::parse(listed.out)["records"][0]["id"].get<std::int64_t>();
    const auto shown = Vorlo({"--history", path, "history", "show", std::to_string(third), "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(Json::parse(shown.out)["record"]["uid"], "newest");
}

TEST_F(Chain, aFileThatCannotBeWrittenNowIsSaidNotReplaced_andStillRead)
{
    const std::string path = dir.Path("h.sqlite");
    SqliteStore(path).Add({Made("before", 1000)});
    MakeReadOnly(path);
    // The bytes are compared after the write attempt and again after the read, so even a change
    // that leaves the records alone would show.
    const std::string before = dir.Read("h.sqlite");

    const auto run = VorloAsAnotherAccount({"--history", path, "--sim", "--virtual-time", "read"}, dir);
    // The read itself still succeeds. The lost record is reported on stderr with the file's path,
    // and no next file of the chain is started.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.err, path)) << run.err;
    EXPECT_TRUE(Has(run.err, "verloren")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(ChainFile(path, 1)));
    EXPECT_EQ(dir.Read("h.sqlite"), before);

    // Reading a read-only copy changes nothing either.
    const auto listed = VorloAsAnotherAccount({"--history", path, "history", "--json"}, dir);
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(Uids(listed.out), std::vector<std::string>{"before"});
    EXPECT_EQ(dir.Read("h.sqlite"), before);
    chmod(path.c_str(), 0644);
}

TEST_F(Chain, aFileThatIsNoDatabaseIsPassedOver_andTheRestIsRead)
{
    const std::string path = dir.Path("h.sqlite");
    std::ofstream(path) << "Messwerte vom Montag\n";
    SqliteStore(ChainFile(path, 1)).Add({Made("earlier", 1000)});
    const auto run = Vorlo({"--history", path, "--sim", "--virtual-time", "read"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(Has(run.err, path)) << run.err;
    // The record of the run above comes from the simulator, so the listing has to ask for
    // simulated ones. It sorts ahead of "earlier", whose time is only 1000 ms, which leaves that
    // one at index 1.
    const auto listed = Vorlo({"--history", path, "history", "--json", "--include-simulated"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto uids = Uids(listed.out);
    ASSERT_EQ(uids.size(), 2u);
    EXPECT_EQ(uids[1], "earlier");
    EXPECT_EQ(dir.Read("h.sqlite"), "Messwerte vom Montag\n");
}

TEST_F(Chain, readingRunsNoSchemaStatement)
{
    const std::string path = dir.Path("empty.sqlite");
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // The foreign table makes this a real database without the history's tables. With no
        // statement run, SQLite would leave the file at zero bytes.
        sqlite3_exec(db, "CREATE TABLE other (x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string before = dir.Read("empty.sqlite");
    const auto listed = Vorlo({"--history", path, "history", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(Uids(listed.out).empty());
    EXPECT_EQ(dir.Read("empty.sqlite"), before);
    // Nor is a history that is not there yet made by reading it.
    EXPECT_EQ(Vorlo({"--history", dir.Path("none.sqlite"), "history"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("none.sqlite")));
}

// ------------------------------------------------------ a refused record

TEST_F(Chain, aBacklogWithOneRefusedRecord_sendsTheRestAndPutsThatOneAside)
{
    auto& cluster = vorlo::history::testing::SharedCluster();
    ASSERT_TRUE(cluster.error().empty()) << cluster.error();
    const std::string url = cluster.NewDatabase();
    std::string error;
    const auto location = ParseStoreLocation(url, error);
    // Has to come before the ALTER TABLE, which needs the records table to exist.
    OpenStore(location); // the schema
    // The server refuses a record for its content, as it would bytes it
    // cannot store.
    ASSERT_EQ(cluster.Sql(url, "ALTER TABLE records ADD CONSTRAINT sane CHECK (operation <> 'refused')"), "");

    const std::string backlog = dir.Path("data/vorlo/history.sqlite");
    std::filesystem::create_directories(dir.Path("data/vorlo"));
    std::vector<Record> waiting;
    // b3 stands in the middle, so both a sender that stops at the refusal and one that drops the
    // whole batch would leave some of b0 to b6 missing.
    for (int i = 0; i < 7; ++i) waiting.push_back(Made("b" + std::to_string(i), 1000 + i, i == 3 ? "refused" : "read"));
    SqliteStore(backlog).AddToBacklog(waiting);
    // The second file of the chain holds a backlog too.
    SqliteStore(ChainFile(backlog, 1)).AddToBacklog({Made("c0", 5000)});

    // Only the server's address is given; the program finds the local backlog by itself. A plain
    // listing is enough to send it, and the records sent already appear in this first output.
    const auto first = Vorlo({"--history", url, "history", "--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(Has(first.err, "b3")) << first.err;
    std::set<std::string> stored;
    for (const auto& uid : Uids(first.out)) stored.insert(uid);
    EXPECT_EQ(stored, (std::set<std::string>{"b0", "b1", "b2", "b4", "b5", "b6", "c0"}));
    // Nothing may be left waiting in either file, b3 included: it leaves the backlog although the
    // server did not take it.
    EXPECT_TRUE(SqliteStore(backlog).Backlog(100).empty());
    EXPECT_TRUE(SqliteStore(ChainFile(backlog, 1)).Backlog(100).empty());

    // Said once: it is not sent again.
    const auto second = Vorlo({"--history", url, "history", "--json"});
    EXPECT_FALSE(Has(second.err, "b3")) << second.err;
    // Looks into the quarantine table directly, to show that b3 was kept and not just deleted from
    // the backlog.
    sqlite3* db = nullptr;
    sqlite3_open(backlog.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT uid FROM quarantine", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // Copied into a std::string here, because the pointer from sqlite3_column_text is no longer
    // valid after sqlite3_finalize.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))), "b3");
    sqlite3_finalize(s);
    sqlite3_close(db);
}

} // namespace
