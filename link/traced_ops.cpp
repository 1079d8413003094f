/*
 * Wraps single link writes and one- or two-byte reads so that each leaves its label in the log.
 * The label comes before a write but after the reads, so a reply's label appears once the waiting
 * is over.
 */
#include "link/traced_ops.h"

#include "link/link_channel.h"

namespace vorlo {

int TracedWrite(LinkEnv& env, const std::string& label, FtHandle handle, const std::uint8_t* data,
                std::uint32_t count)
{
    env.log.Line(label);
    return LinkWrite(env, handle, data, count);
}

int TracedExpectPair(LinkEnv& env, const std::string& label, FtHandle handle, std::uint8_t first,
                     std::uint8_t second, bool firstDecides)
{
    std::uint8_t got[2] = {0, 0};
    const int a = LinkRead(env, handle, &got[0], 1);
    // Without firstDecides a silent link costs two read time-outs.
    const int b = a != 1 && firstDecides ? 0 : LinkRead(env, handle, &got[1], 1);
    env.log.Line(label);
    if (a == 1 && b == 1 && got[0] == first && got[1] == second) return 0;
    return -1;
}

int TracedExpectByte(LinkEnv& env, const std::string& label, FtHandle handle, std::uint8_t expected,
                     std::uint8_t& received, bool* arrived)
{
    std::uint8_t got = 0;
    const int n = LinkRead(env, handle, &got, 1);
    env.log.Line(label);
    if (arrived) *arrived = (n == 1);
    // With no byte, received keeps the caller's value.
    if (n == 1) received = got;
    return (n == 1 && got == expected) ? 0 : -1;
}

} // namespace vorlo
