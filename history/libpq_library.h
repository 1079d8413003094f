#pragma once

#include <libpq-fe.h>

#include <string>

namespace vorlo::history {

// The libpq calls the PostgreSQL store makes. libpq and the two dozen
// libraries behind it (Kerberos, LDAP, TLS) are opened only when a station
// records into PostgreSQL: linked in, they cost every start of the window
// about a third of its start-up time.
struct LibPq {
    decltype(&::PQconnectdbParams) connectdbParams;
    decltype(&::PQstatus) status;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQfinish) finish;
    decltype(&::PQexec) exec;
    decltype(&::PQexecParams) execParams;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQclear) clear;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQnfields) nfields;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQgetlength) getlength;
    decltype(&::PQcmdTuples) cmdTuples;
};

// Opens libpq once per process; nullptr and the loader's reason in *error
// when it or one of its calls is missing.
const LibPq* OpenLibPq(std::string* error);

} // namespace vorlo::history
