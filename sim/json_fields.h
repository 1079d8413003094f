#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Strict reading of scenario JSON: every value is checked for its type and
// range, every key of an object must be known, and a mistake names the key's
// full path, what was expected and what came. The exception stays inside the
// loader, which turns it into LoadResult.error.
namespace vorlo::sim::json_fields {

using Json = nlohmann::json;

class Error : public std::runtime_error {
public:
    Error(const std::string& path, const std::string& what)
        : std::runtime_error((path.empty() ? std::string("the top level") : "key \"" + path + "\"") +
                             ": " + what)
    {
    }
};

// "300", "\"abc\"", "an object", ... for the "got" part of a message.
std::string Describe(const Json& v);
[[noreturn]] void Expected(const std::string& path, const std::string& expected, const Json& got);
[[noreturn]] void Missing(const std::string& path, const std::string& expected);

// Hands out the keys of one object and, in Finish, refuses any it was not asked for.
class Fields {
public:
    Fields(const Json& object, std::string path);

    // The value, or null when the key is absent.
    const Json* Take(const std::string& key);
    std::string PathOf(const std::string& key) const;
    const std::string& Path() const { return path_; }
    void Finish() const;

private:
    const Json& object_;
    std::string path_;
    std::set<std::string> known_;
};

std::string Index(const std::string& path, std::size_t i);

// Integers may also be written as "0x.." strings, which reads better for bytes;
// a decimal number in quotes is refused as the likely slip it is.
std::uint64_t Unsigned(const Json& v, const std::string& path, std::uint64_t max);
double NonNegative(const Json& v, const std::string& path, double max);
bool Bool(const Json& v, const std::string& path);
std::string String(const Json& v, const std::string& path);
const Json& Array(const Json& v, const std::string& path);
std::vector<std::uint8_t> Bytes(const Json& v, const std::string& path);
// An object key that names a number: "230" or "0xE6".
std::uint64_t KeyNumber(const std::string& key, const std::string& path, std::uint64_t max);

} // namespace vorlo::sim::json_fields
