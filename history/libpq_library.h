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
    decltype(&::PQconninfoParse) conninfoParse;
    decltype(&::PQconninfoFree) conninfoFree;
    decltype(&::PQfreemem) freemem;
    decltype(&::PQresultErrorField) resultErrorField;
    decltype(&::PQsendQueryParams) sendQueryParams;
    decltype(&::PQsetSingleRowMode) setSingleRowMode;
    decltype(&::PQgetResult) getResult;
    decltype(&::PQconnectStartParams) connectStartParams;
    decltype(&::PQconnectPoll) connectPoll;
    decltype(&::PQsocket) socket;
    decltype(&::PQconsumeInput) consumeInput;
    decltype(&::PQisBusy) isBusy;
    decltype(&::PQflush) flush;
    decltype(&::PQsetnonblocking) setnonblocking;
    decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
};

// Opens libpq once per process; nullptr and the loader's reason in *error
// when it or one of its calls is missing.
const LibPq* OpenLibPq(std::string* error);

} // namespace vorlo::history
