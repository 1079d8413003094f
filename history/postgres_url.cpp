/*
 * Turns a PostgreSQL URL into what the rest of the store needs: keyword values, a name fit for
 * display, connection defaults and warnings. Parsing goes through libpq, and its result in a PgUrl
 * is what the display name, the defaults, the warnings and the check for local hosts work from.
 * Two functions work on the raw text instead, for use when libpq has not parsed it: one finds
 * password positions, the other makes a shortened name. The functions keep no state between calls,
 * so a PgUrl has to be filled by a successful parse before the others are asked about it.
 */
#include "history/postgres_url.h"

#include "common/translate.h"
#include "history/libpq_library.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vorlo::history {

namespace {

// Long enough for a server across a busy network, short enough that a
// station never waits more than a few seconds for one that is gone.
constexpr const char* kConnectTimeoutSeconds = "3";
// A connection that went half-open (a cable pulled, a server reset) is
// noticed within about 20 s instead of the system's two hours; a packet
// unanswered for 10 s ends it.
constexpr const char* kKeepalivesIdleSeconds = "10";
// After 10 s of silence three probes go out 3 s apart: 10 + 3 * 3 = 19 s until the connection is
// given up.
constexpr const char* kKeepalivesIntervalSeconds = "3";
constexpr const char* kKeepalivesCount = "3";
// Milliseconds, unlike the values above, which libpq takes in seconds.
constexpr const char* kTcpUserTimeoutMs = "10000";

// A leading '/' is a Unix socket folder, a leading '@' an abstract socket, and an empty host
// counts as local. The rest is compared as plain text, so another spelling of a loopback address
// counts as remote and gets the stricter treatment.
bool IsLocalHost(const std::string& host)
{
    return host.empty() || host[0] == '/' || host[0] == '@' || host == "localhost" || host == "127.0.0.1" ||
           host == "::1" || host == "[::1]";
}

// libpq accepts several hosts separated by commas. Empty parts are kept, so "a,,b" gives three and
// an empty list gives one empty part.
std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto comma = list.find(',', start);
        parts.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// libpq decodes a query's keywords too: pass%77ord is password.
std::string Decoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it stays as it is; checking both digits first also
        // keeps stoi from throwing.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A socket folder used as host would read as the start of the path: "/tmp" is shown as "%2Ftmp".
std::string WithoutSlashes(const std::string& host)
{
    std::string out;
    for (char c : host) out += c == '/' ? std::string("%2F") : std::string(1, c);
    return out;
}

} // namespace

std::vector<std::pair<std::size_t, std::size_t>> PgPasswordSpans(const std::string& text)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t from = 0;
    for (;;) {
        const auto scheme = text.find("postgres", from);
        if (scheme == std::string::npos) return spans;
        std::size_t p = scheme + 8;
        if (text.compare(p, 5, "ql://") == 0) p += 5;
        else if (text.compare(p, 3, "://") == 0) p += 3;
        else {
            // The word alone, as in a user or database name, is no URL; the search goes on behind
            // it.
            from = scheme + 8;
            continue;
        }
        // libpq's user info ends at the first '@' before any '/'.
        const auto end = text.find_first_of("@/?", p);
        if (end != std::string::npos && text[end] == '@') {
            const auto colon = text.find(':', p);
            // A missing colon is npos and fails the first test; a colon behind the '@' belongs to
            // the port. An empty password gives no span.
            if (colon < end && end > colon + 1) spans.emplace_back(colon + 1, end - colon - 1);
        }
        const auto next = text.find("postgres", p);
        const auto query = text.find('?', p);
        if (query != std::string::npos && query < next) {
            for (std::size_t k = query + 1; k < std::min(next, text.size());) {
                auto amp = text.find('&', k);
                // The last pair has no '&' behind it and ends with the text or where the next
                // "postgres" starts.
                if (amp == std::string::npos || amp > next) amp = std::min(next, text.size());
                const auto eq = text.find('=', k);
                // Just the keyword is decoded for the comparison. The span counts in the undecoded
                // text, since that is what the caller holds.
                if (eq < amp && Decoded(text.substr(k, eq - k)) == "password" && amp > eq + 1)
                    spans.emplace_back(eq + 1, amp - eq - 1);
                k = amp + 1;
            }
        }
        from = p;
    }
}

std::string PgUrl::Value(const std::string& keyword) const
{
    const auto it = values.find(keyword);
    return it == values.end() ? std::string() : it->second;
}

// On failure the values in parsed stay as they were; on success they are replaced, not merged.
bool ParsePgUrl(const std::string& url, PgUrl& parsed, std::string* error)
{
    std::string why;
    const LibPq* pq = OpenLibPq(&why);
    if (pq == nullptr) {
        if (error) *error = "libpq not available (" + why + ")";
        return false;
    }
    char* message = nullptr;
    PQconninfoOption* options = pq->conninfoParse(url.c_str(), &message);
    if (options == nullptr) {
        // libpq's reason may quote the URL, password and all.
        if (message) pq->freemem(message);
        if (error) *error = Tr("keine gültige PostgreSQL-Adresse");
        return false;
    }
    parsed.values.clear();
    // libpq lists each keyword it knows and leaves val null for those the URL does not give.
    // Skipping these is what makes Has() mean "given in the URL". The strings are copied because
    // conninfoFree releases them.
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o)
        if (o->val != nullptr) parsed.values[o->keyword] = o->val;
    pq->conninfoFree(options);
    return true;
}

std::string PgDisplayName(const PgUrl& url)
{
    std::string name = "postgresql://";
    if (url.Has("user")) name += url.Value("user") + "@";
    name += WithoutSlashes(url.Has("host") ? url.Value("host") : url.Value("hostaddr"));
    if (url.Has("port")) name += ":" + url.Value("port");
    return name + "/" + url.Value("dbname");
}

std::string PgDisplayNameUnparsed(const std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return "postgresql://?";
    std::string rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?"));
    const auto at = rest.rfind('@');
    if (at != std::string::npos) rest = rest.substr(at + 1);
    return url.substr(0, scheme + 3) + rest + "/...";
}

bool OnlyLocalHosts(const PgUrl& url)
{
    // hostaddr is the address libpq really connects to when both are given, so "localhost" as host
    // does not make a remote hostaddr local. One remote entry in either list is enough for false;
    // a URL that names neither gives true.
    for (const char* keyword : {"host", "hostaddr"})
        if (url.Has(keyword))
            for (const auto& host : Split(url.Value(keyword)))
                if (!IsLocalHost(host)) return false;
    return true;
}

std::vector<std::pair<std::string, std::string>> PgDefaults(const PgUrl& url)
{
    std::vector<std::pair<std::string, std::string>> d = {
        {"connect_timeout", kConnectTimeoutSeconds},   {"keepalives", "1"},
        {"keepalives_idle", kKeepalivesIdleSeconds},   {"keepalives_interval", kKeepalivesIntervalSeconds},
        {"keepalives_count", kKeepalivesCount},        {"tcp_user_timeout", kTcpUserTimeoutMs},
        {"fallback_application_name", "vorlo"},
    };
    // libpq's own default ("prefer") falls back to plain text unnoticed;
    // across a network the records and the login go encrypted unless the
    // URL or PGSSLMODE asks otherwise.
    const char* environment = std::getenv("PGSSLMODE");
    // An empty PGSSLMODE counts as not set. With the hosts "localhost,db1" the mode is added,
    // because db1 is remote.
    if (!url.Has("sslmode") && (environment == nullptr || *environment == '\0') && !OnlyLocalHosts(url))
        d.emplace_back("sslmode", "require");
    return d;
}

std::vector<std::string> PgUrlWarnings(const PgUrl& url, const std::string& displayName)
{
    std::vector<std::string> lines;
    if (url.Has("password"))
        lines.push_back(Format(Tr("Verlauf: die Adresse von %s enthält ein Passwort; es gehört in ~/.pgpass "
                                  "(nur für den Benutzer lesbar), nicht in die Adresse")
                                   .c_str(),
                               displayName.c_str()));
    // Empty when the URL names no mode, and then no line follows; a mode set in the environment is
    // not looked at here.
    const std::string mode = url.Value("sslmode");
    if ((mode == "disable" || mode == "allow" || mode == "prefer") && !OnlyLocalHosts(url))
        lines.push_back(Format(Tr("Verlauf: %s wird ohne Verschlüsselungspflicht verbunden (sslmode=%s); "
                                  "Anmeldung und Einträge können im Netz mitgelesen werden")
                                   .c_str(),
                               displayName.c_str(), mode.c_str()));
    return lines;
}

} // namespace vorlo::history
