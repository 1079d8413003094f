/*
 * Turns the JSON text of a scenario into the plain structs of scenario.h, or into one error
 * message that names the source and, once the JSON itself is well formed, the key at fault.
 * ParseScenario first has the JSON library build the document, then ParseTop descends through
 * adapters, units and devices, with one Parse function for each kind of object. These functions
 * take their keys through Fields, pass the path of the current value down for messages, and leave
 * the struct defaults standing for optional keys that are absent. Problems travel up as
 * exceptions, which ParseScenario turns into the error text.
 */
#include "sim/scenario_loader.h"

#include "sim/eeprom_layout.h"
#include "sim/json_fields.h"
#include "sim/unit_variation.h"

#include "common/translate.h"

#include <algorithm>
#include <limits>
#include <sstream>

namespace vorlo::sim {

namespace {
using namespace json_fields;

// The ceiling for times and durations on the scenario clock, about 11.6 days. The bootloader's
// programmingDelayMs has its own, much lower one.
constexpr double kMaxMs = 1e9;

// Both keys are required for every interval. The list keeps the order of the file; it is neither
// sorted nor checked for overlaps here, and a duration of 0 is accepted.
std::vector<Interval> ParseSchedule(const Json& v, const std::string& path)
{
    std::vector<Interval> out;
    Array(v, path);
    for (std::size_t i = 0; i < v.size(); ++i) {
        Fields f(v[i], Index(path, i));
        Interval iv;
        const Json* at = f.Take("atMs");
        const Json* duration = f.Take("durationMs");
        f.Finish();
        if (!at) Missing(f.PathOf("atMs"), "a number of milliseconds");
        if (!duration) Missing(f.PathOf("durationMs"), "a number of milliseconds");
        iv.atMs = NonNegative(*at, f.PathOf("atMs"), kMaxMs);
        iv.durationMs = NonNegative(*duration, f.PathOf("durationMs"), kMaxMs);
        out.push_back(iv);
    }
    return out;
}

// Names match exactly, so "ReadAll" is refused while "readAll" is taken. A new RequestKind needs
// an entry in the table and in the message text below it, as nothing ties the two together.
RequestKind ParseRequestKind(const Json& v, const std::string& path)
{
    static const std::pair<const char*, RequestKind> kNames[] = {
        {"identify", RequestKind::Identify},       {"readVersion", RequestKind::ReadVersion},
        {"readAll", RequestKind::ReadAll},         {"teachReference", RequestKind::TeachReference},
        {"enterUpdate", RequestKind::EnterUpdate}, {"unknownCommand", RequestKind::UnknownCommand},
        {"readByte", RequestKind::ReadByte},       {"writeByte", RequestKind::WriteByte},
        {"any", RequestKind::Any},
    };
    // The type is tested before get<std::string>(), which throws the library's own exception on a
    // number or an object; that message would lack the path.
    if (v.is_string())
        for (const auto& [name, kind] : kNames)
            if (v.get<std::string>() == name) return kind;
    // Nothing is returned after this call, so the function depends on Expected never coming back.
    // The other lookups and the Missing calls lean on the same rule: the lines after them
    // dereference the pointer that was just tested.
    Expected(path,
             "one of identify, readVersion, readAll, teachReference, enterUpdate, unknownCommand, "
             "readByte, writeByte, any",
             v);
}

// Takes a pointer, unlike ParseRequestKind, because a fault must state its kind: null means the
// key was absent and is reported as missing instead of falling back to the default NoReply.
FaultKind ParseFaultKind(const Json* v, const std::string& path)
{
    static const std::pair<const char*, FaultKind> kNames[] = {
        {"noEcho", FaultKind::NoEcho},         {"noReply", FaultKind::NoReply},
        {"shortReply", FaultKind::ShortReply}, {"wrongSum", FaultKind::WrongSum},
        {"differentCopies", FaultKind::DifferentCopies}, {"garbage", FaultKind::Garbage},
        {"garbled", FaultKind::Garbled},       {"lateReply", FaultKind::LateReply},
        {"ignoreWrite", FaultKind::IgnoreWrite}, {"stall", FaultKind::Stall},
    };
    const char* expected = "one of noEcho, noReply, shortReply, wrongSum, differentCopies, garbage, "
                           "garbled, lateReply, ignoreWrite, stall";
    if (!v) Missing(path, expected);
    if (v->is_string())
        for (const auto& [name, kind] : kNames)
            if (v->get<std::string>() == name) return kind;
    Expected(path, expected, *v);
}

// The damaged byte is picked in one of two ways, by its number among the received bytes or by a
// block index, and the result has exactly one of the two optionals set.
LineError ParseLineError(const Json& v, const std::string& path)
{
    static const std::pair<const char*, LineErrorKind> kNames[] = {
        {"break", LineErrorKind::Break},
        {"framing", LineErrorKind::Framing},
        {"parity", LineErrorKind::Parity},
        {"overrun", LineErrorKind::Overrun},
    };
    const char* expected = "one of break, framing, parity, overrun";
    Fields f(v, path);
    const Json* kind = f.Take("kind");
    const Json* byte = f.Take("byte");
    const Json* block = f.Take("block");
    f.Finish();
    if (!kind) Missing(f.PathOf("kind"), expected);
    LineError e;
    // Needed because e.kind already holds Break by default: without the flag, an unknown name
    // could not be told from a real "break".
    bool known = false;
    if (kind->is_string())
        for (const auto& [name, k] : kNames)
            if (kind->get<std::string>() == name) {
                e.kind = k;
                known = true;
            }
    if (!known) Expected(f.PathOf("kind"), expected, *kind);
    // True when both keys are given and also when neither is, so one comparison refuses both
    // cases.
    if ((byte != nullptr) == (block != nullptr))
        throw Error(path, "needs either byte (1-based number of a received byte) or block (a block index)");
    if (byte) e.byte = static_cast<std::uint32_t>(Unsigned(*byte, f.PathOf("byte"), 0xFFFFFFFF));
    if (block) e.block = static_cast<std::uint32_t>(Unsigned(*block, f.PathOf("block"), 0xFFFF));
    // Byte numbers start at 1, so 0 is refused. Block indices start at 0, which is why block has
    // no such check.
    if (e.byte && *e.byte == 0) Expected(f.PathOf("byte"), "a byte number from 1", *byte);
    return e;
}

// A key that only one fault kind understands.
const Json* KindKey(Fields& f, const char* key, FaultKind kind, FaultKind owner, const char* ownerName)
{
    // The key is taken whatever the kind is, so that a misplaced one, such as "length" on a noEcho
    // fault, gets an error saying where it belongs. An absent key gives null, and the caller
    // decides whether that is allowed.
    const Json* v = f.Take(key);
    if (v && kind != owner) throw Error(f.PathOf(key), std::string("applies to kind ") + ownerName + " only");
    return v;
}

FaultRule ParseFault(const Json& v, const std::string& path)
{
    Fields f(v, path);
    FaultRule r;
    // The kind has to be known before the rest, since the KindKey calls and the delayMs check
    // below compare against it. In the same way "on" is read before "address".
    r.kind = ParseFaultKind(f.Take("kind"), f.PathOf("kind"));
    if (const Json* on = f.Take("on")) r.on = ParseRequestKind(*on, f.PathOf("on"));
    // Accepts one number or an array: "nth": 3 gives {3}, "nth": [1, 4] gives {1, 4}. Without the
    // key the list stays empty, which stands for every selected frame.
    if (const Json* nth = f.Take("nth")) {
        const std::string p = f.PathOf("nth");
        if (nth->is_array()) {
            for (std::size_t i = 0; i < nth->size(); ++i)
                r.nth.push_back(static_cast<int>(Unsigned((*nth)[i], Index(p, i), 1000000)));
        } else {
            r.nth.push_back(static_cast<int>(Unsigned(*nth, p, 1000000)));
        }
    }
    if (const Json* a = f.Take("address")) {
        // Only read and write frames carry an EEPROM address. Since "on" defaults to Any, an
        // address without an "on" is refused too.
        if (r.on != RequestKind::ReadByte && r.on != RequestKind::WriteByte)
            throw Error(f.PathOf("address"), "applies only with \"on\": \"readByte\" or \"writeByte\"");
        r.address = static_cast<std::uint8_t>(Unsigned(*a, f.PathOf("address"), 0xFF));
    }
    if (const Json* l = KindKey(f, "length", r.kind, FaultKind::ShortReply, "shortReply"))
        r.length = static_cast<int>(Unsigned(*l, f.PathOf("length"), 64));
    const Json* bytes = KindKey(f, "bytes", r.kind, FaultKind::Garbage, "garbage");
    const Json* count = KindKey(f, "count", r.kind, FaultKind::Garbage, "garbage");
    const Json* position = KindKey(f, "position", r.kind, FaultKind::Garbage, "garbage");
    // Two kinds share this key, so it cannot go through KindKey, which knows a single owner.
    const Json* delay = f.Take("delayMs");
    if (delay && r.kind != FaultKind::LateReply && r.kind != FaultKind::Stall)
        throw Error(f.PathOf("delayMs"), "applies to kinds lateReply and stall only");
    const Json* afterByte = KindKey(f, "afterByte", r.kind, FaultKind::Stall, "stall");
    f.Finish();

    // The keys were taken above for every kind; what a kind requires is checked only from here on,
    // after Finish. KindKey has already thrown if bytes, count or position came with another kind,
    // so skipping this block for other kinds loses nothing.
    if (r.kind == FaultKind::Garbage) {
        // Fixed bytes and a number of random ones exclude each other, and one of them must be
        // there. As before, the comparison is true for both and for neither.
        if ((bytes == nullptr) == (count == nullptr))
            throw Error(path, "a garbage fault needs either \"bytes\" or \"count\"");
        if (bytes) r.bytes = Bytes(*bytes, f.PathOf("bytes"));
        if (count) r.count = static_cast<int>(Unsigned(*count, f.PathOf("count"), 1024));
        if (position) {
            // A position that is not a string is not read as one; it matches none of the three
            // names and ends in the same message as a misspelt name. Without the key, AfterReply
            // from the struct stays.
            const std::string p = position->is_string() ? position->get<std::string>() : "";
            if (p == "beforeEcho") r.position = GarbagePosition::BeforeEcho;
            else if (p == "afterEcho") r.position = GarbagePosition::AfterEcho;
            else if (p == "afterReply") r.position = GarbagePosition::AfterReply;
            else Expected(f.PathOf("position"), "one of beforeEcho, afterEcho, afterReply", *position);
        }
    }
    if (r.kind == FaultKind::LateReply || r.kind == FaultKind::Stall) {
        if (!delay) Missing(f.PathOf("delayMs"), "a number of milliseconds");
        r.delayMs = NonNegative(*delay, f.PathOf("delayMs"), kMaxMs);
    }
    // afterByte must be written out although the struct has a default of 1. With afterByte 2 and
    // delayMs 50, two reply bytes go out, then comes a gap of 50 ms, then the rest. A value of 0
    // is accepted here.
    if (r.kind == FaultKind::Stall) {
        if (!afterByte) Missing(f.PathOf("afterByte"), "the number of reply bytes before the gap");
        r.afterByte = static_cast<int>(Unsigned(*afterByte, f.PathOf("afterByte"), 64));
    }
    return r;
}

// Each absent key keeps the value of a healthy bootloader from BootloaderSetup. A given
// connectAnswer replaces the default bytes as a whole; the two are not merged.
BootloaderSetup ParseBootloader(const Json& v, const std::string& path)
{
    Fields f(v, path);
    BootloaderSetup b;
    if (const Json* c = f.Take("connectAnswer")) b.connectAnswer = Bytes(*c, f.PathOf("connectAnswer"));
    if (const Json* d = f.Take("programmingDelayMs"))
        b.programmingDelayMs = NonNegative(*d, f.PathOf("programmingDelayMs"), 10000);
    if (const Json* e = f.Take("echoBlocks")) b.echoBlocks = Bool(*e, f.PathOf("echoBlocks"));
    if (const Json* s = f.Take("silentFromBlock"))
        b.silentFromBlock = static_cast<std::uint32_t>(Unsigned(*s, f.PathOf("silentFromBlock"), 0xFFFF));
    if (const Json* list = f.Take("blockAnswers")) {
        const std::string p = f.PathOf("blockAnswers");
        Array(*list, p);
        // Rules are kept in file order, and two rules for the same block are neither merged nor
        // refused here. The answers of a rule are positional: the first byte belongs to the first
        // attempt at that block, the second to the next.
        for (std::size_t i = 0; i < list->size(); ++i) {
            Fields rf((*list)[i], Index(p, i));
            const Json* block = rf.Take("block");
            const Json* answers = rf.Take("answers");
            rf.Finish();
            if (!block) Missing(rf.PathOf("block"), "a block index");
            if (!answers) Missing(rf.PathOf("answers"), "an array of answer bytes");
            b.blockAnswers.push_back({static_cast<std::uint32_t>(Unsigned(*block, rf.PathOf("block"), 0xFFFF)),
                                      Bytes(*answers, rf.PathOf("answers"))});
        }
    }
    f.Finish();
    return b;
}

LiveSetup ParseLive(const Json& v, const std::string& path)
{
    Fields f(v, path);
    LiveSetup l;
    if (const Json* levels = f.Take("levels")) {
        const std::string p = f.PathOf("levels");
        // Exactly one level per reaction speed. The size is checked first because the loop below
        // reads the elements 0 to 2 by index.
        if (!levels->is_array() || levels->size() != 3) Expected(p, "an array of 3 levels", *levels);
        for (std::size_t i = 0; i < 3; ++i)
            l.levels[i] = static_cast<std::uint16_t>(Unsigned((*levels)[i], Index(p, i), 0xFFFF));
    }
    if (const Json* t = f.Take("temperature"))
        l.temperature = static_cast<std::uint16_t>(Unsigned(*t, f.PathOf("temperature"), 0xFFFF));
    if (const Json* n = f.Take("noise")) l.noise = static_cast<int>(Unsigned(*n, f.PathOf("noise"), 10000));
    // A percentage of the untouched level, so 100 means that a press does not lower TK at all, and
    // a smaller number means a deeper press.
    if (const Json* d = f.Take("pressDepthPercent"))
        l.pressDepthPercent = NonNegative(*d, f.PathOf("pressDepthPercent"), 100);
    if (const Json* s = f.Take("seed"))
        l.seed = static_cast<std::uint32_t>(Unsigned(*s, f.PathOf("seed"), 0xFFFFFFFF));
    f.Finish();
    return l;
}

// Stores a word high byte first: 15000 is 0x3A98, so 0x3A goes to at and 0x98 to at + 1. There is
// no range check, so at may be 254 at most.
void PutWord(Eeprom& ee, int at, std::uint16_t v)
{
    ee[at] = static_cast<std::uint8_t>(v >> 8);
    ee[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

// Fills the three tester cells in all cases, with zeros after a shorter mark: "AB" is stored as
// 0x41, 0x42, 0x00. Without the "tester" key this function is not called and the cells stay erased
// at 0xFF.
void ParseTester(const Json& v, const std::string& path, Eeprom& ee)
{
    const std::string mark = String(v, path);
    // This counts bytes, not letters. JSON strings are UTF-8, so a mark of two umlauts is four
    // bytes long and fails here, while a single one passes and fails at the ASCII check below.
    if (mark.size() > 3) Expected(path, "at most 3 characters", v);
    for (std::size_t i = 0; i < 3; ++i) {
        // The cast matters where char is signed: a byte above 0x7F would otherwise come out
        // negative and slip past the next test.
        const auto c = i < mark.size() ? static_cast<unsigned char>(mark[i]) : 0;
        if (c > 0x7F) Expected(path, "plain ASCII characters", v);
        ee[ee::Tester1 + i] = c;
    }
}

// Writes day, month and year into one cell each. JSON null states explicitly that no calibration
// took place and puts all three back to the erased 0xFF; an object must carry all three parts.
void ParseFirstCalibration(const Json& v, const std::string& path, Eeprom& ee)
{
    if (v.is_null()) {
        ee[ee::FirstCalDay] = ee[ee::FirstCalMonth] = ee[ee::FirstCalYear] = 0xFF;
        return;
    }
    Fields f(v, path);
    const Json* day = f.Take("day");
    const Json* month = f.Take("month");
    const Json* year = f.Take("year");
    f.Finish();
    if (!day || !month || !year) Expected(path, "an object with day, month and year", v);
    // The upper limits go into the calls and the lower ones are tested right after. The year is
    // stored as its distance from 2000 in one byte, which explains 2255 as the last one: 2024 is
    // stored as 24, 2255 as 255.
    const auto d = Unsigned(*day, f.PathOf("day"), 31);
    const auto m = Unsigned(*month, f.PathOf("month"), 12);
    const auto y = Unsigned(*year, f.PathOf("year"), 2255);
    if (d < 1) Expected(f.PathOf("day"), "a day 1..31", *day);
    if (m < 1) Expected(f.PathOf("month"), "a month 1..12", *month);
    if (y < 2000) Expected(f.PathOf("year"), "a year 2000..2255", *year);
    ee[ee::FirstCalDay] = static_cast<std::uint8_t>(d);
    ee[ee::FirstCalMonth] = static_cast<std::uint8_t>(m);
    ee[ee::FirstCalYear] = static_cast<std::uint8_t>(y - 2000);
}

// Starts from the defaults of DeviceSetup with an erased EEPROM and lets each key overwrite its
// part. The order of the blocks is part of the behaviour, not the order of the keys in the file.
DeviceSetup ParseDevice(const Json& v, const std::string& path)
{
    Fields f(v, path);
    DeviceSetup d;
    if (const Json* x = f.Take("firmwareVersion"))
        d.firmwareVersion = static_cast<std::uint8_t>(Unsigned(*x, f.PathOf("firmwareVersion"), 0xFF));
    if (const Json* x = f.Take("firmwareVersionAfterFlash"))
        d.firmwareVersionAfterFlash =
            static_cast<std::uint8_t>(Unsigned(*x, f.PathOf("firmwareVersionAfterFlash"), 0xFF));
    if (const Json* x = f.Take("hardwareId"))
        d.hardwareId = static_cast<std::uint16_t>(Unsigned(*x, f.PathOf("hardwareId"), 0xFFFF));
    if (const Json* x = f.Take("requiredManagerVersion"))
        d.requiredManagerVersion =
            static_cast<std::uint8_t>(Unsigned(*x, f.PathOf("requiredManagerVersion"), 0xFF));
    if (const Json* x = f.Take("counter"))
        d.counter = static_cast<std::uint32_t>(Unsigned(*x, f.PathOf("counter"), 0xFFFFFFFF));

    // EEPROM: erased, then the named parts, then single cells, which win.
    if (const Json* x = f.Take("settings")) {
        const auto bytes = Bytes(*x, f.PathOf("settings"));
        // The length must match exactly: a longer array would run on into the cells behind the
        // settings, a shorter one would leave some of them erased.
        if (bytes.size() != ee::SettingsLength) Expected(f.PathOf("settings"), "an array of 16 bytes", *x);
        for (std::size_t i = 0; i < bytes.size(); ++i) d.eeprom[i] = bytes[i];
    }
    if (const Json* x = f.Take("references")) {
        const std::string p = f.PathOf("references");
        if (!x->is_array() || x->size() != 3) Expected(p, "an array of 3 reference values", *x);
        // Each reference takes two cells, so the words start at References, References + 2 and
        // References + 4.
        for (std::size_t i = 0; i < 3; ++i)
            PutWord(d.eeprom, ee::References + 2 * static_cast<int>(i),
                    static_cast<std::uint16_t>(Unsigned((*x)[i], Index(p, i), 0xFFFF)));
    }
    if (const Json* x = f.Take("tester")) ParseTester(*x, f.PathOf("tester"), d.eeprom);
    if (const Json* x = f.Take("firstCalibration"))
        ParseFirstCalibration(*x, f.PathOf("firstCalibration"), d.eeprom);
    if (const Json* x = f.Take("calibrationCount"))
        d.eeprom[ee::CalCount] = static_cast<std::uint8_t>(Unsigned(*x, f.PathOf("calibrationCount"), 0xFF));
    if (const Json* x = f.Take("updateCount"))
        d.eeprom[ee::UpdateCount] = static_cast<std::uint8_t>(Unsigned(*x, f.PathOf("updateCount"), 0xFF));
    if (const Json* x = f.Take("eeprom")) {
        Fields cells(*x, f.PathOf("eeprom"));
        // The keys are cell addresses from 0 to 0xFF rather than fixed names, so they are walked
        // instead of taken one by one. This block must stay behind the named parts, or a cell
        // given here would be overwritten by them.
        for (const auto& [key, value] : x->items()) {
            const std::string p = cells.PathOf(key);
            const auto address = KeyNumber(key, p, 0xFF);
            d.eeprom[address] = static_cast<std::uint8_t>(Unsigned(value, p, 0xFF));
        }
    }

    if (const Json* x = f.Take("live")) d.live = ParseLive(*x, f.PathOf("live"));
    if (const Json* x = f.Take("presses")) d.presses = ParseSchedule(*x, f.PathOf("presses"));
    if (const Json* x = f.Take("input1")) d.input1 = ParseSchedule(*x, f.PathOf("input1"));
    if (const Json* x = f.Take("input2")) d.input2 = ParseSchedule(*x, f.PathOf("input2"));
    if (const Json* x = f.Take("faults")) {
        const std::string p = f.PathOf("faults");
        Array(*x, p);
        for (std::size_t i = 0; i < x->size(); ++i) d.faults.push_back(ParseFault((*x)[i], Index(p, i)));
    }
    if (const Json* x = f.Take("bootloader")) d.bootloader = ParseBootloader(*x, f.PathOf("bootloader"));
    // Both work on the device as read so far, so they come after every key that sets a field, with
    // the spread applied before the drift. Moving a key below them would hide its value from them.
    if (const Json* x = f.Take("spread")) ApplySpread(*x, f.PathOf("spread"), d);
    if (const Json* x = f.Take("drift")) ApplyDrift(*x, f.PathOf("drift"), d);
    f.Finish();
    return d;
}

// Formats a time for messages. A stream drops trailing zeros, so 1500.0 reads "1500 ms", where
// std::to_string would give "1500.000000".
std::string Ms(double t)
{
    std::ostringstream s;
    s << t << " ms";
    return s.str();
}

// One fixture holds one unit at a time; a unit without a removal stays to
// the end, so nothing may come after it.
std::vector<UnitSetup> ParseUnits(const Json& v, const std::string& path)
{
    std::vector<UnitSetup> units;
    // Runs parallel to units: paths[i] is where units[i] stands in the input, so that an overlap
    // found after sorting can still be reported by its original place.
    std::vector<std::string> paths;
    Array(v, path);
    for (std::size_t i = 0; i < v.size(); ++i) {
        Fields f(v[i], Index(path, i));
        UnitSetup u;
        const Json* insert = f.Take("insertAtMs");
        if (!insert) Missing(f.PathOf("insertAtMs"), "a time in milliseconds");
        u.insertAtMs = NonNegative(*insert, f.PathOf("insertAtMs"), kMaxMs);
        if (const Json* remove = f.Take("removeAtMs")) {
            u.removeAtMs = NonNegative(*remove, f.PathOf("removeAtMs"), kMaxMs);
            // Equal times are refused as well, so a unit always spends some time in the fixture.
            if (*u.removeAtMs <= u.insertAtMs)
                Expected(f.PathOf("removeAtMs"), "a time after insertAtMs (" + Ms(u.insertAtMs) + ")", *remove);
        }
        // A missing or null device still gives a unit, one with the default DeviceSetup. For the
        // adapter's own "device" key null means that there is none.
        if (const Json* d = f.Take("device"); d && !d->is_null()) u.device = ParseDevice(*d, f.PathOf("device"));
        f.Finish();
        units.push_back(std::move(u));
        paths.push_back(f.Path());
    }
    // Indices are sorted instead of the units, which keeps units and paths aligned for the
    // messages below.
    std::vector<std::size_t> order(units.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t l, std::size_t r) { return units[l].insertAtMs < units[r].insertAtMs; });
    // Comparing neighbours is enough: if each unit is out before the next goes in, no earlier one
    // can still be there. Touching is allowed: out at 500 and next in at 500 passes, next in at
    // 400 does not. Two units with the same insertion time always fail, as the first is removed
    // later than that or never.
    for (std::size_t k = 1; k < order.size(); ++k) {
        const UnitSetup& before = units[order[k - 1]];
        const UnitSetup& later = units[order[k]];
        if (!before.removeAtMs || *before.removeAtMs > later.insertAtMs)
            throw Error(paths[order[k]], "inserted at " + Ms(later.insertAtMs) + " while " + paths[order[k - 1]] +
                                             " is still in (inserted at " + Ms(before.insertAtMs) + ", " +
                                             (before.removeAtMs ? "removed at " + Ms(*before.removeAtMs)
                                                                : std::string("never removed")) +
                                             "); units of one adapter must not overlap");
    }
    // The units are moved out only now, after the last message that could need them, and come back
    // in time order as AdapterSetup asks.
    std::vector<UnitSetup> sorted;
    for (const auto i : order) sorted.push_back(std::move(units[i]));
    return sorted;
}

AdapterSetup ParseAdapter(const Json& v, const std::string& path)
{
    Fields f(v, path);
    AdapterSetup a;
    if (const Json* x = f.Take("chipType"))
        a.chipType = static_cast<std::uint32_t>(Unsigned(*x, f.PathOf("chipType"), 0xFFFFFFFF));
    if (const Json* x = f.Take("eepromWords")) {
        Fields words(*x, f.PathOf("eepromWords"));
        // As with the EEPROM cells of a device, the keys are word numbers from 0 to 0xFF, so they
        // are walked instead of taken by name.
        for (const auto& [key, value] : x->items()) {
            const std::string p = words.PathOf(key);
            const auto word = KeyNumber(key, p, 0xFF);
            a.eepromWords[static_cast<std::uint32_t>(word)] = static_cast<std::uint16_t>(Unsigned(value, p, 0xFFFF));
        }
    }
    if (const Json* x = f.Take("portId")) {
        // Works only because eepromWords was read before. Either of the two words is enough for a
        // conflict, since portId writes both.
        if (a.eepromWords.count(67) || a.eepromWords.count(68))
            throw Error(f.PathOf("portId"), "give either portId or eepromWords 67/68, not both");
        // For example, 0x00120034 gives word 67 the value 0x0012 and word 68 the value 0x0034.
        const auto id = static_cast<std::uint32_t>(Unsigned(*x, f.PathOf("portId"), 0xFFFFFFFF));
        // The tool reads word 67 as the high half of the PortId.
        a.eepromWords[67] = static_cast<std::uint16_t>(id >> 16);
        a.eepromWords[68] = static_cast<std::uint16_t>(id & 0xFFFF);
    }
    if (const Json* x = f.Take("heldOpenElsewhere")) a.heldOpenElsewhere = Bool(*x, f.PathOf("heldOpenElsewhere"));
    if (const Json* x = f.Take("noAccessRights")) a.noAccessRights = Bool(*x, f.PathOf("noAccessRights"));
    if (const Json* x = f.Take("plugAtMs")) a.plugAtMs = NonNegative(*x, f.PathOf("plugAtMs"), kMaxMs);
    // The times have to rise strictly from plug to unplug to replug. An unplug without plugAtMs is
    // fine, as the adapter is then there from the start; a replug without an unplug is refused.
    if (const Json* x = f.Take("unplugAtMs")) {
        a.unplugAtMs = NonNegative(*x, f.PathOf("unplugAtMs"), kMaxMs);
        if (a.plugAtMs && *a.unplugAtMs <= *a.plugAtMs) throw Error(f.PathOf("unplugAtMs"), "expected a time later than plugAtMs");
    }
    if (const Json* x = f.Take("replugAtMs")) {
        a.replugAtMs = NonNegative(*x, f.PathOf("replugAtMs"), kMaxMs);
        if (!a.unplugAtMs || *a.replugAtMs <= *a.unplugAtMs)
            throw Error(f.PathOf("replugAtMs"), "needs an earlier unplugAtMs");
    }
    if (const Json* x = f.Take("bitModeFails")) a.bitModeFails = Bool(*x, f.PathOf("bitModeFails"));
    if (const Json* x = f.Take("driverErrorText")) a.driverErrorText = String(*x, f.PathOf("driverErrorText"));
    if (const Json* x = f.Take("txNeverDrains")) a.txNeverDrains = Bool(*x, f.PathOf("txNeverDrains"));
    if (const Json* x = f.Take("inStopsAtMs")) a.inStopsAtMs = NonNegative(*x, f.PathOf("inStopsAtMs"), kMaxMs);
    if (const Json* x = f.Take("lineErrors")) {
        const std::string p = f.PathOf("lineErrors");
        Array(*x, p);
        for (std::size_t i = 0; i < x->size(); ++i) a.lineErrors.push_back(ParseLineError((*x)[i], Index(p, i)));
    }
    if (const Json* x = f.Take("eepromReadFails")) a.eepromReadFails = Bool(*x, f.PathOf("eepromReadFails"));
    // Four bits, one for each of CBUS0 to CBUS3.
    if (const Json* x = f.Take("cbusLevels"))
        a.cbusLevels = static_cast<std::uint8_t>(Unsigned(*x, f.PathOf("cbusLevels"), 0x0F));
    if (const Json* x = f.Take("shortWrites")) {
        const std::string p = f.PathOf("shortWrites");
        Array(*x, p);
        for (std::size_t i = 0; i < x->size(); ++i) {
            Fields sf((*x)[i], Index(p, i));
            const Json* call = sf.Take("call");
            const Json* accepted = sf.Take("accepted");
            sf.Finish();
            if (!call) Missing(sf.PathOf("call"), "the 1-based number of the write call");
            if (!accepted) Missing(sf.PathOf("accepted"), "the number of bytes taken");
            a.shortWrites.push_back({static_cast<int>(Unsigned(*call, sf.PathOf("call"), 1000000)),
                                     static_cast<std::uint32_t>(Unsigned(*accepted, sf.PathOf("accepted"), 0xFFFFFFFF))});
        }
    }
    if (const Json* x = f.Take("writeErrors")) {
        const std::string p = f.PathOf("writeErrors");
        Array(*x, p);
        for (std::size_t i = 0; i < x->size(); ++i) {
            Fields wf((*x)[i], Index(p, i));
            const Json* call = wf.Take("call");
            const Json* accepted = wf.Take("accepted");
            wf.Finish();
            if (!call) Missing(wf.PathOf("call"), "the 1-based number of the write call");
            // Unlike a short write, where the number of bytes taken is required, accepted may be
            // left out here and stays 0: the call fails without taking anything.
            WriteError e;
            e.call = static_cast<int>(Unsigned(*call, wf.PathOf("call"), 1000000));
            if (accepted) e.accepted = static_cast<std::uint32_t>(Unsigned(*accepted, wf.PathOf("accepted"), 0xFFFFFFFF));
            a.writeErrors.push_back(e);
        }
    }
    if (const Json* x = f.Take("strayBytes")) {
        const std::string p = f.PathOf("strayBytes");
        Array(*x, p);
        for (std::size_t i = 0; i < x->size(); ++i) {
            Fields sf((*x)[i], Index(p, i));
            const Json* at = sf.Take("atMs");
            const Json* bytes = sf.Take("bytes");
            sf.Finish();
            if (!at) Missing(sf.PathOf("atMs"), "a time in milliseconds");
            if (!bytes) Missing(sf.PathOf("bytes"), "an array of bytes");
            a.strayBytes.push_back({NonNegative(*at, sf.PathOf("atMs"), kMaxMs), Bytes(*bytes, sf.PathOf("bytes"))});
        }
        // Puts the entries in time order whatever their order in the file. The sort is stable, so
        // bytes due at the same moment keep the order in which they were written.
        std::stable_sort(a.strayBytes.begin(), a.strayBytes.end(),
                         [](const StrayBytes& l, const StrayBytes& r) { return l.atMs < r.atMs; });
    }
    if (const Json* x = f.Take("device"); x && !x->is_null()) a.device = ParseDevice(*x, f.PathOf("device"));
    {
        const Json* listed = f.Take("units");
        const Json* series = f.Take("series");
        if (series) {
            // Listed units and those generated from the series go into one array, a copy because
            // the document is const, so that a single ParseUnits call checks them against each
            // other for overlaps. Messages count on through both: with two listed units, the first
            // of the series has index 2 under "units".
            Json all = listed ? *listed : Json::array();
            // Has to come before push_back, which appends to an array and would throw the
            // library's own exception on, say, an object.
            Array(all, f.PathOf("units"));
            for (auto& u : SeriesUnits(*series, f.PathOf("series"))) all.push_back(std::move(u));
            a.units = ParseUnits(all, f.PathOf("units"));
        } else if (listed) {
            a.units = ParseUnits(*listed, f.PathOf("units"));
        }
    }
    // Changes units that are already parsed, so it has to follow them. The list is empty if the
    // adapter has neither units nor a series.
    if (const Json* x = f.Take("contactFailure")) ApplyContactFailure(*x, f.PathOf("contactFailure"), a.units);
    f.Finish();
    return a;
}

Scenario ParseTop(const Json& v)
{
    Fields f(v, "");
    Scenario s;
    if (const Json* x = f.Take("description")) s.description = String(*x, "description");
    if (const Json* x = f.Take("adapters")) {
        Array(*x, "adapters");
        for (std::size_t i = 0; i < x->size(); ++i)
            s.adapters.push_back(ParseAdapter((*x)[i], Index("adapters", i)));
    }
    // Null counts as absent, so a scenario can switch the interrupt off without dropping the key.
    if (const Json* x = f.Take("interrupt"); x && !x->is_null()) {
        Fields inf(*x, "interrupt");
        const Json* at = inf.Take("atMs");
        const Json* signal = inf.Take("signal");
        inf.Finish();
        if (!at) Missing(inf.PathOf("atMs"), "a time in milliseconds");
        InterruptSetup i;
        i.atMs = NonNegative(*at, inf.PathOf("atMs"), kMaxMs);
        // Without a signal name the default stays, 2 for SIGINT. The numbers are spelt out because
        // SIGHUP and SIGPIPE are not macros of standard C++ and are missing on some platforms.
        if (signal) {
            const std::string name = String(*signal, inf.PathOf("signal"));
            if (name == "SIGINT") i.signal = 2;
            else if (name == "SIGTERM") i.signal = 15;
            else if (name == "SIGHUP") i.signal = 1;
            else if (name == "SIGPIPE") i.signal = 13;
            else throw Error(inf.PathOf("signal"), "expects SIGINT, SIGTERM, SIGHUP or SIGPIPE, got \"" + name + "\"");
        }
        s.interrupt = i;
    }
    f.Finish();
    return s;
}

// Where a parse error stands, as an editor counts: line and column (in
// bytes) of the byte at which the parser gave up.
std::string NotJson(const std::string& text, std::size_t byte, const std::string& source)
{
    const std::size_t at = std::min(byte == 0 ? 0 : byte - 1, text.size());
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    const auto column = static_cast<int>(at - lineStart + 1);
    // A file of nothing but white space gets its own message, as a line and column would not help
    // there.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return Format(Tr("%s: die Szenariodatei ist leer (erwartet wird ein JSON-Objekt)").c_str(), source.c_str());
    return Format(Tr("%s: die Szenariodatei ist kein gültiges JSON: Fehler in Zeile %d, Spalte %d").c_str(),
                  source.c_str(), line, column);
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
std::string WithoutExceptionTag(const std::string& what)
{
    // The tag is cut only if the text begins with it, which is what rfind with position 0 tests; a
    // "] " further on in an ordinary message is left alone. "[json.exception.type_error.302] type
    // must be string" becomes "type must be string".
    const auto end = what.find("] ");
    return (what.rfind("[json.exception", 0) == 0 && end != std::string::npos) ? what.substr(end + 2) : what;
}
} // namespace

// Reports JSON and scenario errors through r.error instead of throwing. The scenario is assigned
// only when ParseTop has returned, so a failure halfway leaves no partly filled one behind.
ParseResult ParseScenario(const std::string& text, const std::string& source)
{
    ParseResult r;
    Json doc;
    try {
        // parse_error derives from Json::exception, so its handler has to stand first; it alone
        // carries the byte position.
        doc = Json::parse(text);
    } catch (const Json::parse_error& e) {
        r.error = NotJson(text, e.byte, source);
        return r;
    } catch (const Json::exception& e) {
        // This exception has no position, so the end of the text is given as the place of the
        // error.
        r.error = NotJson(text, text.size(), source);
        return r;
    }
    try {
        r.scenario = ParseTop(doc);
    } catch (const Error& e) {
        r.error = source + ": " + e.what();
    } catch (const Json::exception& e) {
        // Reached when the library itself objects to a value during the walk. Such a message has
        // no path, so only the source is put in front of it.
        r.error = source + ": " + WithoutExceptionTag(e.what());
    }
    return r;
}

} // namespace vorlo::sim
