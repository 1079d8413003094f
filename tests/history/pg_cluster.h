#pragma once

#include <string>

namespace vorlo::history::testing {

// A throw-away PostgreSQL cluster of Debian's server binaries in a temporary
// folder, on a local port and socket, run as an unprivileged user (initdb
// refuses root: as root it runs as "nobody"). Removed when it goes.
class PgCluster {
public:
    // durable: the server syncs to disk as a real one does (the benchmark);
    // tests run without.
    explicit PgCluster(bool durable = false);
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Empty when it runs; otherwise what went wrong.
    const std::string& error() const { return error_; }
    bool Start();
    void Stop();
    // A new database with the history's tables, empty, and its URL.
    std::string NewDatabase(bool withTables = true);
    std::string Url(const std::string& database) const;
    // Runs one statement as the cluster's owner; empty, or what the server said.
    std::string Sql(const std::string& url, const std::string& statement);

private:
    std::string Run(const std::string& tool, const std::string& args);
    std::string bin_;
    std::string dir_;
    std::string asUser_;
    int port_ = 0;
    int databases_ = 0;
    bool durable_ = false;
    std::string error_;
};

// The one cluster of a test program, started when first asked for.
PgCluster& SharedCluster();

} // namespace vorlo::history::testing
