/*
 * Brings up a private PostgreSQL server and gives out databases on it. The constructor finds the
 * binaries, makes a folder, runs initdb and starts the server, and it stops at the first failure
 * with the reason in error_. Nothing is thrown there, so a caller has to look at error() before
 * asking for databases. The shell tools go through Run, while SQL goes through libpq on a new
 * connection for each call.
 */
#include "tests/history/pg_cluster.h"

#include "history/store_factory.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace vorlo::history::testing {

namespace fs = std::filesystem;

namespace {

std::string FindBin()
{
    std::string best;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(e.path() / "bin" / "initdb") && e.path().string() > best) best = e.path().string();
    return best.empty() ? "" : best + "/bin";
}

} // namespace

// Once dir_ is set, the destructor removes the folder even if a later step here fails.
PgCluster::PgCluster(bool durable) : durable_(durable)
{
    bin_ = FindBin();
    if (bin_.empty()) {
        error_ = "no PostgreSQL server under /usr/lib/postgresql (Debian package postgresql)";
        return;
    }
    char pattern[] = "/tmp/vorlo-pg-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = pattern;
    // mkdtemp makes the folder accessible to its owner alone, so root must hand it over before
    // commands run as nobody can write there.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            error_ = "cannot hand " + dir_ + " to user nobody";
            return;
        }
        asUser_ = "runuser -u nobody -- ";
    }
    // A port of our own per process, so parallel test runs do not meet.
    port_ = 20000 + static_cast<int>(getpid() % 20000);
    // Trust authentication is why Url carries no password; vorlo becomes the superuser that it
    // names.
    const std::string out = Run("initdb", "-D " + dir_ + "/data -A trust -U vorlo --no-sync -E UTF8 --locale=C");
    // Run does not pass on an exit status, so a file that initdb writes serves as the sign of
    // success.
    if (!fs::exists(dir_ + "/data/PG_VERSION")) {
        error_ = "initdb failed: " + out;
        return;
    }
    if (!Start()) error_ = "server did not start: " + Run("cat", dir_ + "/log");
}

// The command passes through a shell, so args may hold quoted parts, as the -o options in Start
// do. A failed popen gives an empty string.
std::string PgCluster::Run(const std::string& tool, const std::string& args)
{
    const std::string path = tool == "cat" ? "cat" : bin_ + "/" + tool;
    const std::string command = asUser_ + path + " " + args + " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

bool PgCluster::Start()
{
    // With -l the server logs to a file instead of holding Run's pipe open, which would keep the
    // read loop waiting.
    Run("pg_ctl", "-D " + dir_ + "/data -l " + dir_ + "/log -w -t 30 -o \"-p " + std::to_string(port_) + " -k " +
                      dir_ + " -c listen_addresses=127.0.0.1" + (durable_ ? "" : " -c fsync=off") + "\" start");
    PGconn* c = PQconnectdb(Url("postgres").c_str());
    const bool up = PQstatus(c) == CONNECTION_OK;
    PQfinish(c);
    return up;
}

// Fast mode disconnects clients rather than waiting for them. The data stays, so Start can bring
// the same databases back on the same port.
void PgCluster::Stop() { Run("pg_ctl", "-D " + dir_ + "/data -m fast -w stop"); }

PgCluster::~PgCluster()
{
    if (!dir_.empty()) {
        // Immediate mode skips the clean shutdown, which is no loss as the data is deleted next.
        if (error_.empty()) Run("pg_ctl", "-D " + dir_ + "/data -m immediate -w stop");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

std::string PgCluster::Url(const std::string& database) const
{
    return "postgresql://vorlo@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PgCluster::NewDatabase(bool withTables)
{
    const std::string name = "h" + std::to_string(++databases_);
    PGconn* c = PQconnectdb(Url("postgres").c_str());
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // The message belongs to the connection, so it is copied before PQfinish.
    const std::string why = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("CREATE DATABASE failed: " + why);
    // Its tables, as the line's owner makes them once.
    std::string error;
    if (withTables) MigrateStore(ParseStoreLocation(Url(name), error));
    return Url(name);
}

std::string PgCluster::Sql(const std::string& url, const std::string& statement)
{
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, statement.c_str());
    const auto status = PQresultStatus(r);
    // If the connection failed, PQexec returns null, which libpq reports as a fatal error, so that
    // too ends up as text here.
    const std::string why = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "" : PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    return why;
}

PgCluster& SharedCluster()
{
    static PgCluster cluster;
    return cluster;
}

} // namespace vorlo::history::testing
