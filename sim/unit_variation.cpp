/*
 * Makes simulated devices differ from one another as JSON settings ask: random spread around a
 * mean, fixed drift, a timed series of units, and contacts that fail for a share of them. Random
 * values come from a seeded engine, so the same settings give the same units again. ApplySpread
 * and ApplyDrift change a DeviceSetup in place, while SeriesUnits only produces JSON, with shifted
 * seeds and drift entries inside each unit's device. ApplyContactFailure works on units already
 * built. The code following a call to Missing or Expected counts on that call not returning.
 */
#include "sim/unit_variation.h"

#include "sim/eeprom_layout.h"
#include "sim/json_fields.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vorlo::sim {

namespace {

using namespace json_fields;

// Upper limit for each time given in a series, about 11.6 days.
constexpr double kMaxMs = 1e9;

// Box-Muller on the standard engine: the same numbers on every standard
// library, which std::normal_distribution does not promise.
class Normal {
public:
    explicit Normal(std::uint32_t seed) : rng_(seed) {}
    // Each call takes two values from the engine and uses only the cosine half of the transform,
    // so the engine is the only state. Adding or dropping a call shifts every later draw.
    double Next(double mean, double spread)
    {
        // The offsets keep u1 strictly between 0 and 1, so the logarithm stays finite: an engine
        // value of 0 gives 1/4294967297 instead of 0.
        const double u1 = (static_cast<double>(rng_()) + 1.0) / 4294967297.0;
        const double u2 = static_cast<double>(rng_()) / 4294967296.0;
        return mean + spread * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    }
    double Uniform() { return static_cast<double>(rng_()) / 4294967296.0; }

private:
    std::mt19937 rng_;
};

// Rounds, then limits to what 16 bits hold, so extreme draws and drifts stop at the ends instead
// of wrapping: 70000 becomes 65535 and -3.2 becomes 0.
std::uint16_t Word(double v) { return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L)); }

// References are big-endian words, two bytes per speed: speed 1 starts at References + 2, and the
// bytes 1 and 44 there read as 300. PutReference writes the same layout.
std::uint16_t ReferenceOf(const DeviceSetup& d, int speed)
{
    const int at = ee::References + 2 * speed;
    return static_cast<std::uint16_t>(d.eeprom[static_cast<std::size_t>(at)] * 256 + d.eeprom[static_cast<std::size_t>(at + 1)]);
}

void PutReference(DeviceSetup& d, int speed, std::uint16_t v)
{
    const auto at = static_cast<std::size_t>(ee::References + 2 * speed);
    d.eeprom[at] = static_cast<std::uint8_t>(v >> 8);
    d.eeprom[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

// The limit holds in both directions and is itself allowed: with 10000, the value -10000 passes
// and 10000.5 does not.
double Signed(const Json& v, const std::string& path, double limit)
{
    if (!v.is_number() || std::fabs(v.get<double>()) > limit)
        Expected(path, "a number from -" + std::to_string(static_cast<long>(limit)) + " to " +
                           std::to_string(static_cast<long>(limit)),
                 v);
    return v.get<double>();
}

std::array<double, 3> Three(const Json& v, const std::string& path, double limit)
{
    if (!v.is_array() || v.size() != 3) Expected(path, "an array of 3 numbers", v);
    std::array<double, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) out[i] = Signed(v[i], Index(path, i), limit);
    return out;
}

// {"mean", "spread"}, the spread a standard deviation.
std::pair<double, double> MeanAndSpread(const Json& v, const std::string& path, bool three,
                                        std::array<double, 3>& means)
{
    Fields f(v, path);
    const Json* mean = f.Take("mean");
    const Json* spread = f.Take("spread");
    f.Finish();
    if (!mean) Missing(f.PathOf("mean"), three ? "an array of 3 mean values" : "a mean value");
    if (three) means = Three(*mean, f.PathOf("mean"), 65535);
    else means[0] = NonNegative(*mean, f.PathOf("mean"), 10000);
    // One spread serves all three means. Without it the spread is 0 and each draw returns its mean
    // exactly. In the case of three means, callers take them from the array, since the pair holds
    // only the first.
    return {means[0], spread ? NonNegative(*spread, f.PathOf("spread"), 10000) : 0.0};
}

} // namespace

void ApplySpread(const Json& v, const std::string& path, DeviceSetup& d)
{
    Fields f(v, path);
    const Json* seed = f.Take("seed");
    const Json* references = f.Take("references");
    const Json* noise = f.Take("noise");
    f.Finish();
    // One generator serves the whole device, references first and then noise, so leaving out the
    // references changes the noise drawn from the same seed.
    Normal draw(seed ? static_cast<std::uint32_t>(Unsigned(*seed, f.PathOf("seed"), 0xFFFFFFFF)) : 1u);
    if (references) {
        std::array<double, 3> means{};
        const double spread = MeanAndSpread(*references, f.PathOf("references"), true, means).second;
        // Taught at rest: the untouched level is what the reference holds.
        for (int i = 0; i < 3; ++i) {
            const std::uint16_t r = Word(draw.Next(means[static_cast<std::size_t>(i)], spread));
            PutReference(d, i, r);
            d.live.levels[static_cast<std::size_t>(i)] = r;
        }
    }
    if (noise) {
        std::array<double, 3> mean{};
        const double spread = MeanAndSpread(*noise, f.PathOf("noise"), false, mean).second;
        // A wide spread can draw below zero; noise is held at 0 or more.
        d.live.noise = static_cast<int>(std::max(0L, std::lround(draw.Next(mean[0], spread))));
    }
}

// Adds to the values already present, so it has to come after ApplySpread, which overwrites them.
// References and levels move separately: if both stand at 500, a reference drift of -20 leaves a
// reference of 480 against a level of 500.
void ApplyDrift(const Json& v, const std::string& path, DeviceSetup& d)
{
    Fields f(v, path);
    const Json* references = f.Take("references");
    const Json* levels = f.Take("levels");
    const Json* noise = f.Take("noise");
    f.Finish();
    if (references) {
        const auto by = Three(*references, f.PathOf("references"), 65535);
        for (int i = 0; i < 3; ++i) PutReference(d, i, Word(ReferenceOf(d, i) + by[static_cast<std::size_t>(i)]));
    }
    if (levels) {
        const auto by = Three(*levels, f.PathOf("levels"), 65535);
        for (std::size_t i = 0; i < 3; ++i) d.live.levels[i] = Word(d.live.levels[i] + by[i]);
    }
    // The cast drops the fraction, so a drift of 2.7 adds 2. The sum stops at 0: noise 3 with a
    // drift of -5 gives 0.
    if (noise) d.live.noise = std::max(0, d.live.noise + static_cast<int>(Signed(*noise, f.PathOf("noise"), 10000)));
}

Json SeriesUnits(const Json& v, const std::string& path)
{
    Fields f(v, path);
    const Json* count = f.Take("count");
    const Json* first = f.Take("firstAtMs");
    const Json* every = f.Take("everyMs");
    const Json* stay = f.Take("stayMs");
    const Json* device = f.Take("device");
    const Json* drifts = f.Take("drifts");
    f.Finish();
    if (!count) Missing(f.PathOf("count"), "the number of units");
    if (!every) Missing(f.PathOf("everyMs"), "the time from one unit to the next");
    if (!stay) Missing(f.PathOf("stayMs"), "how long a unit stays in");
    const auto n = Unsigned(*count, f.PathOf("count"), 10000);
    const double at = first ? NonNegative(*first, f.PathOf("firstAtMs"), kMaxMs) : 0.0;
    const double step = NonNegative(*every, f.PathOf("everyMs"), kMaxMs);
    const double kept = NonNegative(*stay, f.PathOf("stayMs"), kMaxMs);
    if (kept <= 0.0) Expected(f.PathOf("stayMs"), "a time above 0", *stay);
    // Equal times are refused too, so there is always a gap between two units. As stayMs is above
    // 0, this also rules out an everyMs of 0.
    if (kept >= step) Expected(f.PathOf("stayMs"), "less than everyMs: one fixture holds one unit at a time", *stay);
    const Json base = device ? *device : Json::object();
    if (!base.is_object()) Expected(f.PathOf("device"), "an object", base);
    std::map<std::uint64_t, Json> drift;
    if (drifts) {
        const std::string p = f.PathOf("drifts");
        Array(*drifts, p);
        for (std::size_t i = 0; i < drifts->size(); ++i) {
            const Json& d = (*drifts)[i];
            if (!d.is_object() || !d.contains("unit")) Missing(Index(p, i) + ".unit", "the unit's number in the series");
            const auto unit = Unsigned(d["unit"], Index(p, i) + ".unit", n);
            if (unit < 1) Expected(Index(p, i) + ".unit", "a unit of the series, 1.." + std::to_string(n), d["unit"]);
            // The unit number only selects the device. It is removed because the rest becomes that
            // device's drift, where ApplyDrift takes just references, levels and noise.
            Json rest = d;
            rest.erase("unit");
            // If a unit is listed twice, the later entry replaces the earlier one.
            drift[unit] = rest;
        }
    }
    Json units = Json::array();
    for (std::uint64_t k = 0; k < n; ++k) {
        Json unitDevice = base;
        if (unitDevice.contains("spread") && unitDevice["spread"].is_object()) {
            Json& spread = unitDevice["spread"];
            const std::uint64_t seed = spread.contains("seed") && spread["seed"].is_number_unsigned()
                                           ? spread["seed"].get<std::uint64_t>()
                                           : 1;
            // Without the shift every unit would draw identical values. A seed of 7 gives 7, 8, 9
            // and so on; the mask wraps 4294967295 + 1 to 0, within the range ApplySpread accepts.
            spread["seed"] = (seed + k) & 0xFFFFFFFFu;
        }
        // The live seed is shifted in the same way, but only where one is given; none is added.
        if (unitDevice.contains("live") && unitDevice["live"].is_object() && unitDevice["live"].contains("seed") &&
            unitDevice["live"]["seed"].is_number_unsigned())
            unitDevice["live"]["seed"] = (unitDevice["live"]["seed"].get<std::uint64_t>() + k) & 0xFFFFFFFFu;
        // Units are numbered from 1 while k starts at 0, so the drift for unit 3 is applied at k =
        // 2. It replaces any drift in the common device.
        if (const auto it = drift.find(k + 1); it != drift.end()) unitDevice["drift"] = it->second;
        // With firstAtMs 1000, everyMs 5000 and stayMs 3000, the first unit is in from 1000 to
        // 4000 and the second from 6000 to 9000.
        const double in = at + static_cast<double>(k) * step;
        units.push_back({{"insertAtMs", in}, {"removeAtMs", in + kept}, {"device", unitDevice}});
    }
    return units;
}

void ApplyContactFailure(const Json& v, const std::string& path, std::vector<UnitSetup>& units)
{
    Fields f(v, path);
    const Json* probability = f.Take("probability");
    const Json* seed = f.Take("seed");
    f.Finish();
    if (!probability) Missing(f.PathOf("probability"), "the share of units the contacts let down, 0..1");
    const double p = NonNegative(*probability, f.PathOf("probability"), 1.0);
    Normal draw(seed ? static_cast<std::uint32_t>(Unsigned(*seed, f.PathOf("seed"), 0xFFFFFFFF)) : 1u);
    for (auto& u : units) {
        // Uniform is below 1, so a probability of 1 hits every unit and 0 hits none. Each unit
        // takes exactly one draw, whatever the outcome; with the same seed, raising the
        // probability therefore only adds units to those already hit.
        if (draw.Uniform() >= p) continue;
        FaultRule silent;
        silent.kind = FaultKind::NoReply;
        silent.on = RequestKind::ReadAll;
        // Appended after any faults the unit already has. The rule covers read-all requests only.
        u.device.faults.push_back(silent);
    }
}

} // namespace vorlo::sim
