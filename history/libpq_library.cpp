/*
 * Opens libpq at run time and turns its exported symbols into a typed function table. OpenLibPq
 * runs Load on first use, Load fills the table slot by slot through Resolve, and the outcome, good
 * or bad, stays in one static for the life of the process. Callers get either a pointer to a
 * complete table or nullptr with a reason, so no slot has to be tested before a call.
 */
#include "history/libpq_library.h"

#include <dlfcn.h>

namespace vorlo::history {

namespace {

// The soname libpq-dev links against; the package depends on it by name.
constexpr const char* kLibPq = "libpq.so.5";

struct Loaded {
    LibPq api{};
    std::string error;
    bool ok = false;
};

template <typename F>
bool Resolve(void* handle, const char* name, F& slot, std::string& error)
{
    // dlsym returns an untyped pointer; F is deduced from the slot, so the cast takes the
    // signature libpq-fe.h declares.
    slot = reinterpret_cast<F>(dlsym(handle, name));
    // The first missing name is kept: with PQsocket and PQflush both absent, the text names
    // PQsocket, which is looked up earlier.
    if (slot == nullptr && error.empty()) error = std::string(kLibPq) + " lacks " + name;
    return slot != nullptr;
}

Loaded Load()
{
    Loaded l;
    // RTLD_NOW makes an unresolvable dependency fail here instead of at a later call; RTLD_LOCAL
    // keeps the symbols out of the lookup of other libraries.
    void* handle = dlopen(kLibPq, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        l.error = why != nullptr ? why : std::string("cannot open ") + kLibPq;
        return l;
    }
    // Never closed: libpq keeps process-wide state (SSL, Kerberos) that
    // outlives any one connection.
    LibPq& a = l.api;
    bool ok = true;
    ok &= Resolve(handle, "PQconnectdbParams", a.connectdbParams, l.error);
    ok &= Resolve(handle, "PQstatus", a.status, l.error);
    ok &= Resolve(handle, "PQerrorMessage", a.errorMessage, l.error);
    ok &= Resolve(handle, "PQfinish", a.finish, l.error);
    ok &= Resolve(handle, "PQexec", a.exec, l.error);
    ok &= Resolve(handle, "PQexecParams", a.execParams, l.error);
    ok &= Resolve(handle, "PQresultStatus", a.resultStatus, l.error);
    ok &= Resolve(handle, "PQclear", a.clear, l.error);
    ok &= Resolve(handle, "PQntuples", a.ntuples, l.error);
    ok &= Resolve(handle, "PQnfields", a.nfields, l.error);
    ok &= Resolve(handle, "PQgetisnull", a.getisnull, l.error);
    ok &= Resolve(handle, "PQgetvalue", a.getvalue, l.error);
    ok &= Resolve(handle, "PQgetlength", a.getlength, l.error);
    ok &= Resolve(handle, "PQcmdTuples", a.cmdTuples, l.error);
    ok &= Resolve(handle, "PQconninfoParse", a.conninfoParse, l.error);
    ok &= Resolve(handle, "PQconninfoFree", a.conninfoFree, l.error);
    ok &= Resolve(handle, "PQfreemem", a.freemem, l.error);
    ok &= Resolve(handle, "PQresultErrorField", a.resultErrorField, l.error);
    ok &= Resolve(handle, "PQsendQueryParams", a.sendQueryParams, l.error);
    ok &= Resolve(handle, "PQsetSingleRowMode", a.setSingleRowMode, l.error);
    ok &= Resolve(handle, "PQgetResult", a.getResult, l.error);
    ok &= Resolve(handle, "PQconnectStartParams", a.connectStartParams, l.error);
    ok &= Resolve(handle, "PQconnectPoll", a.connectPoll, l.error);
    ok &= Resolve(handle, "PQsocket", a.socket, l.error);
    ok &= Resolve(handle, "PQconsumeInput", a.consumeInput, l.error);
    ok &= Resolve(handle, "PQisBusy", a.isBusy, l.error);
    ok &= Resolve(handle, "PQflush", a.flush, l.error);
    ok &= Resolve(handle, "PQsetnonblocking", a.setnonblocking, l.error);
    ok &= Resolve(handle, "PQsetNoticeProcessor", a.setNoticeProcessor, l.error);
    l.ok = ok;
    return l;
}

} // namespace

const LibPq* OpenLibPq(std::string* error)
{
    // The static is initialised once, even when threads race for it. A failure is kept too, so a
    // libpq installed later is noticed only after a restart.
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        if (error != nullptr) *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

} // namespace vorlo::history
