#include "sim/json_fields.h"

#include "common/text.h"

#include <cctype>
#include <limits>
#include <cstdio>
#include <cstdlib>

namespace vorlo::sim::json_fields {

namespace {
bool ParseNumber(const std::string& text, std::uint64_t& out)
{
    const auto n = ParseUnsigned(text, std::numeric_limits<std::uint64_t>::max());
    if (n) out = *n;
    return n.has_value();
}

std::string RangeText(std::uint64_t max) { return "0.." + std::to_string(max); }

std::string NumberText(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
} // namespace

std::string Describe(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array of " + std::to_string(v.size());
    case Json::value_t::null: return "null";
    default: {
        std::string s = v.dump();
        // 37 characters plus the dots make 40, the longest text passed through whole.
        if (s.size() > 40) s = s.substr(0, 37) + "...";
        return s;
    }
    }
}

// Does not return, and the readers below rely on that: they use the value right after their check.
void Expected(const std::string& path, const std::string& expected, const Json& got)
{
    throw Error(path, "expected " + expected + ", got " + Describe(got));
}

void Missing(const std::string& path, const std::string& expected)
{
    throw Error(path, "expected " + expected + ", got nothing (the key is missing)");
}

Fields::Fields(const Json& object, std::string path) : object_(object), path_(std::move(path))
{
    if (!object_.is_object()) Expected(path_, "an object", object_);
}

const Json* Fields::Take(const std::string& key)
{
    // Recorded even when the key is absent, so Finish can list optional keys too. The null result
    // leaves it to the caller whether absence is an error.
    known_.insert(key);
    const auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

std::string Fields::PathOf(const std::string& key) const
{
    // The root has an empty path, so its keys get no leading dot: "a", then "a.b".
    return path_.empty() ? key : path_ + "." + key;
}

void Fields::Finish() const
{
    // Stops at the first unknown key.
    for (const auto& [key, value] : object_.items()) {
        if (known_.count(key)) continue;
        std::string list;
        for (const auto& k : known_) list += (list.empty() ? "" : ", ") + k;
        throw Error(PathOf(key), "unknown key; expected one of " + list);
    }
}

std::string Index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

std::uint64_t Unsigned(const Json& v, const std::string& path, std::uint64_t max)
{
    std::uint64_t n = 0;
    // Negative numbers and fractions, even 1.0, are not unsigned to the parser and are refused.
    // Strings need a lowercase 0x: "0x1F" gives 31, while "31" and "0X1F" are refused.
    if (v.is_number_unsigned()) {
        n = v.get<std::uint64_t>();
    } else if (v.is_string() && v.get<std::string>().rfind("0x", 0) == 0) {
        if (!ParseNumber(v.get<std::string>(), n)) Expected(path, "an integer " + RangeText(max), v);
    } else {
        Expected(path, "an integer " + RangeText(max), v);
    }
    if (n > max) Expected(path, "an integer " + RangeText(max), v);
    return n;
}

double NonNegative(const Json& v, const std::string& path, double max)
{
    // Integers and fractions both pass, and both bounds are inclusive.
    if (!v.is_number() || v.get<double>() < 0.0 || v.get<double>() > max)
        Expected(path, "a number 0.." + NumberText(max), v);
    return v.get<double>();
}

bool Bool(const Json& v, const std::string& path)
{
    if (!v.is_boolean()) Expected(path, "true or false", v);
    return v.get<bool>();
}

std::string String(const Json& v, const std::string& path)
{
    if (!v.is_string()) Expected(path, "a string", v);
    return v.get<std::string>();
}

const Json& Array(const Json& v, const std::string& path)
{
    if (!v.is_array()) Expected(path, "an array", v);
    return v;
}

std::vector<std::uint8_t> Bytes(const Json& v, const std::string& path)
{
    if (!v.is_array()) Expected(path, "an array of bytes", v);
    std::vector<std::uint8_t> out;
    // Each element is checked under its own path, so an error in the third byte names index [2].
    for (std::size_t i = 0; i < v.size(); ++i)
        out.push_back(static_cast<std::uint8_t>(Unsigned(v[i], Index(path, i), 0xFF)));
    return out;
}

// JSON keys are strings, so plain decimal is accepted here, unlike in Unsigned: "16" and "0x10"
// both give 16.
std::uint64_t KeyNumber(const std::string& key, const std::string& path, std::uint64_t max)
{
    std::uint64_t n = 0;
    if (!ParseNumber(key, n) || n > max)
        throw Error(path, "expected a key " + RangeText(max) + " (decimal or 0x hex), got \"" + key + "\"");
    return n;
}

} // namespace vorlo::sim::json_fields
