#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vorlo::history {

// A PostgreSQL URL as libpq itself reads it: whatever the URL says (in its
// user info, its path, its query) lands in the same keyword.
struct PgUrl {
    std::map<std::string, std::string> values; // keyword -> value, only those given
    std::string Value(const std::string& keyword) const;
    bool Has(const std::string& keyword) const { return values.count(keyword) != 0; }
};

// Parses with libpq's own parser (opening libpq); false and why in *error
// when libpq is missing or the URL is no valid one. The error never repeats
// the URL, which may hold a password.
bool ParsePgUrl(const std::string& url, PgUrl& parsed, std::string* error);

// "postgresql://user@host:port/db": what messages, logs and JSON show of a
// store, built from those four only, so no password (in the user info, in
// ?password=, in options) can reach them.
std::string PgDisplayName(const PgUrl& url);
// The same when libpq cannot parse it (missing, or the URL is broken):
// scheme and host only.
std::string PgDisplayNameUnparsed(const std::string& url);

// Where the passwords stand in text that holds PostgreSQL URLs (an argument
// such as "--history=postgresql://u:pw@h/db"): the user info's and every
// ?password= value, as (offset, length). Read as libpq reads a URL, without
// it: the process title is cleaned before libpq is ever opened.
std::vector<std::pair<std::size_t, std::size_t>> PgPasswordSpans(const std::string& text);

// Whether every host it names is this machine (localhost, a loopback
// address, a Unix socket folder).
bool OnlyLocalHosts(const PgUrl& url);

// The connection keywords the store adds before the URL's own: what the URL
// or the environment says wins, except where noted.
std::vector<std::pair<std::string, std::string>> PgDefaults(const PgUrl& url);

// The lines to say once about a URL: a password in it (it belongs in
// ~/.pgpass), TLS weaker than required for a remote host.
std::vector<std::string> PgUrlWarnings(const PgUrl& url, const std::string& displayName);

} // namespace vorlo::history
