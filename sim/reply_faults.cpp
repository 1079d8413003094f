/*
 * Bends a planned exchange by the scenario's rules, then turns what is left into emissions.
 * ApplyFaults runs the rules in list order on the same Exchange, so a later rule works on the
 * bytes an earlier one left. ToEmissions must come after it, as it only reads the result. The hit
 * counts belong to the caller, who passes the same vector for each frame.
 */
#include "sim/reply_faults.h"

#include <algorithm>

namespace vorlo::sim {

namespace {
bool Selects(const FaultRule& rule, const Exchange& ex)
{
    if (rule.on != RequestKind::Any && rule.on != ex.kind) return false;
    return !rule.address || *rule.address == ex.address;
}

bool IsNth(const FaultRule& rule, int n)
{
    return rule.nth.empty() || std::find(rule.nth.begin(), rule.nth.end(), n) != rule.nth.end();
}

std::vector<std::uint8_t> GarbageBytes(const FaultRule& rule, Noise& noise)
{
    if (!rule.bytes.empty()) return rule.bytes;
    std::vector<std::uint8_t> b(static_cast<std::size_t>(std::max(rule.count, 0)));
    for (auto& x : b) x = noise.Byte();
    return b;
}

void Apply(const FaultRule& rule, Exchange& ex, Noise& noise)
{
    switch (rule.kind) {
    case FaultKind::NoEcho:
        ex.echo.clear();
        break;
    case FaultKind::NoReply:
        ex.reply.clear();
        break;
    case FaultKind::ShortReply: {
        // Without a length just the last byte is dropped. The size test below keeps resize from
        // padding a short reply with zeros.
        const std::size_t keep = rule.length ? static_cast<std::size_t>(*rule.length)
                                             : (ex.reply.empty() ? 0 : ex.reply.size() - 1);
        if (keep < ex.reply.size()) ex.reply.resize(keep);
        break;
    }
    case FaultKind::WrongSum:
        // The byte wraps, so 0xFF becomes 0x00.
        if (!ex.reply.empty()) ++ex.reply.back();
        break;
    case FaultKind::DifferentCopies:
        // Flipping bit 0 makes the copies differ whatever the value is: 0x40 is followed by 0x41.
        if (ex.reply.size() == 2) ex.reply[1] = static_cast<std::uint8_t>(ex.reply[0] ^ 0x01);
        break;
    case FaultKind::Garbage: {
        const auto g = GarbageBytes(rule, noise);
        auto& where = rule.position == GarbagePosition::BeforeEcho  ? ex.beforeEcho
                      : rule.position == GarbagePosition::AfterEcho ? ex.afterEcho
                                                                    : ex.afterReply;
        where.insert(where.end(), g.begin(), g.end());
        break;
    }
    case FaultKind::Garbled:
        for (auto& b : ex.reply) b = noise.Byte();
        break;
    case FaultKind::LateReply:
        ex.replyPauseMs += rule.delayMs;
        break;
    case FaultKind::IgnoreWrite:
        if (ex.kind == RequestKind::WriteByte) ex.storeWrite = false;
        break;
    case FaultKind::Stall:
        ex.stallAfter = static_cast<std::size_t>(rule.afterByte);
        ex.stallMs = rule.delayMs;
        break;
    }
}
} // namespace

void ApplyFaults(const std::vector<FaultRule>& rules, std::vector<int>& hits, Exchange& ex,
                 Noise& noise)
{
    hits.resize(rules.size(), 0);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (!Selects(rules[i], ex)) continue;
        // The count rises for each selected frame, even when nth then turns it down: with nth {2}
        // the first hit passes unchanged and the second gets the fault.
        if (IsNth(rules[i], ++hits[i])) Apply(rules[i], ex, noise);
    }
}

std::vector<Emission> ToEmissions(const Exchange& ex, double atMs)
{
    std::vector<Emission> out;
    Emission first{atMs, 0.0, ex.beforeEcho, {}};
    first.bytes.insert(first.bytes.end(), ex.echo.begin(), ex.echo.end());
    first.bytes.insert(first.bytes.end(), ex.afterEcho.begin(), ex.afterEcho.end());
    Emission second{atMs, ex.replyPauseMs, ex.reply, {}};
    // A stalled reply: the head goes out, the line stays quiet, the rest follows.
    Emission tail{atMs, ex.stallMs, {}, {}};
    // Ten reply bytes with stallAfter 4 split into 4 and 6. The default is the largest size_t, so
    // it never splits.
    if (ex.stallAfter < ex.reply.size()) {
        const auto split = ex.reply.begin() + static_cast<std::ptrdiff_t>(ex.stallAfter);
        second.bytes.assign(ex.reply.begin(), split);
        tail.bytes.assign(split, ex.reply.end());
    }
    // Trailing garbage has to follow the final reply byte, so it joins the tail when there is one.
    auto& last = tail.bytes.empty() ? second : tail;
    last.bytes.insert(last.bytes.end(), ex.afterReply.begin(), ex.afterReply.end());
    if (!first.bytes.empty()) out.push_back(std::move(first));
    if (!second.bytes.empty()) out.push_back(std::move(second));
    if (!tail.bytes.empty()) out.push_back(std::move(tail));
    return out;
}

} // namespace vorlo::sim
