#include "protocol/read_all.h"

#include "common/translate.h"
#include "protocol/connect.h"
#include "protocol/frames.h"

#include <string>

namespace vorlo {

ReadAllResult ReadAllExchange(LinkEnv& env, FtHandle handle, bool dataOutput)
{
    ReadAllResult r;
    if (handle == 0) return r;
    while (!r.ok && r.attempts < kReadAllAttempts) {
        ++r.attempts;
        // The echo lands at the start of the receive area and the record
        // overwrites it, as the device buffer layout has it.
        SendFrame(env, handle, CMD_READ_ALL, REG_COMMAND, r.raw.data());
        r.rawCount = ReadAnswer(env, handle, r.raw.data(), kStatusRecordLength);
        if (r.rawCount < static_cast<int>(kStatusRecordLength)) continue;
        if (dataOutput) {
            env.log.Clear();
            LogByteListing(env.log, r.raw.data(), static_cast<int>(kStatusRecordLength) - 1);
        }
        r.ok = SumMatches(r.raw.data(), kStatusRecordLength);
    }
    return r;
}

void LogReadAllFailure(LogSink& log)
{
    log.Line(std::string(71, '-'));
    log.Line(Tr("Keine oder falsche Antwort vom Gerät !!!"));
}

} // namespace vorlo
