// Every command that reads a file, on the files a user gets wrong: one code
// per condition, the reason on the last line of standard error, and with
// --json a document that says the same.

#include "tests/cli/cli_run.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

namespace vorlo::cli {
namespace {

using testing::Has;
using testing::Lines;
using testing::TempDir;
using testing::Vorlo;

struct Reader {
    const char* name; // as the failure line names it
    std::vector<std::string> (*args)(const std::string& file);
};

const Reader kReaders[] = {
    {"send", [](const std::string& f) { return std::vector<std::string>{"--sim", "--virtual-time", "send", f, "--yes"}; }},
    {"diff", [](const std::string& f) { return std::vector<std::string>{"--sim", "--virtual-time", "diff", f}; }},
    {"settings show", [](const std::string& f) { return std::vector<std::string>{"settings", "show", f}; }},
    {"settings normalize",
     [](const std::string& f) { return std::vector<std::string>{"settings", "normalize", f, f + ".out"}; }},
    {"flash", [](const std::string& f) { return std::vector<std::string>{"--sim", "--virtual-time", "flash", f, "--yes"}; }},
    {"image", [](const std::string& f) { return std::vector<std::string>{"image", f}; }},
    {"eeprom restore",
     [](const std::string& f) {
         return std::vector<std::string>{"--sim", "--virtual-time", "eeprom", "restore", f, "--yes"};
     }},
};

std::string RandomBytes()
{
    std::string bytes;
    unsigned x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 16);
    }
    return bytes;
}

TEST(CliBadInput, everyReadingCommand_oneCodePerCondition_reasonLast_documentToo)
{
    TempDir dir;
    std::filesystem::create_directory(dir.Path("folder"));
    const struct {
        const char* what;
        std::string file;
        const char* code;
        const char* reason; // part of the message; "" for the system's words for error
        int error;
    } inputs[] = {
        {"missing", dir.Path("missing.file"), "io-error", "", ENOENT},
        {"a folder", dir.Path("folder"), "io-error", "keine Datei", 0},
        {"empty", dir.Write("empty.file", ""), "bad-file", "leer", 0},
        {"binary", dir.Write("random.file", RandomBytes()), "bad-file", "random.file", 0},
    };
    for (const Reader& reader : kReaders) {
        for (const auto& in : inputs) {
            SCOPED_TRACE(std::string(reader.name) + ", " + in.what);
            auto args = reader.args(in.file);
            args.insert(args.begin(), {"--history", "off"});
            const auto text = Vorlo(args);
            EXPECT_EQ(text.status, 1) << text.err;
            ASSERT_FALSE(Lines(text.err).empty());
            const std::string last = Lines(text.err).back();
            EXPECT_EQ(last.rfind(std::string("vorlo ") + reader.name + ": ", 0), 0u) << text.err;
            // The system's words in the language the run has just set up.
            EXPECT_TRUE(Has(last, in.error != 0 ? std::string(std::strerror(in.error)) : in.reason)) << last;

            args.insert(args.begin(), "--json");
            const auto json = Vorlo(args);
            EXPECT_EQ(json.status, 1);
            const auto doc = nlohmann::json::parse(json.out);
            EXPECT_EQ(doc["ok"], false);
            EXPECT_EQ(doc["exitStatus"], 1);
            EXPECT_EQ(doc["error"]["code"], in.code);
            EXPECT_EQ("vorlo " + std::string(reader.name) + ": " + doc["error"]["message"].get<std::string>(),
                      Lines(json.err).back());
            EXPECT_FALSE(std::filesystem::exists(in.file + ".out"));
        }
    }
}

// A mistake on the command line is a document too, and several adapters
// give theirs with the status at the top.
TEST(CliBadInput, usageErrorsAndSeveralAdapters_documentHasStatusAndError)
{
    const auto usage = Vorlo({"--json", "raed"});
    EXPECT_EQ(usage.status, 2);
    const auto u = nlohmann::json::parse(usage.out);
    EXPECT_EQ(u["ok"], false);
    EXPECT_EQ(u["exitStatus"], 2);
    EXPECT_EQ(u["error"]["code"], "usage");
    EXPECT_TRUE(Has(u["error"]["message"].get<std::string>(), "raed"));

    TempDir dir;
    const auto two = "--sim=" + dir.Write("two.json", R"({"adapters":[{"chipType":5,"portId":1,"device":{}},)"
                                                      R"({"chipType":5,"portId":2,"device":{"faults":[{"kind":"noReply"}]}}]})");
    const auto many = Vorlo({two, "--virtual-time", "--json", "--port", "all", "identify"});
    EXPECT_EQ(many.status, 1);
    const auto m = nlohmann::json::parse(many.out);
    EXPECT_EQ(m["ok"], false);
    EXPECT_EQ(m["exitStatus"], 1);
    EXPECT_EQ(m["error"]["code"], "no-answer");
    EXPECT_EQ(m["devices"].size(), 2u);
    EXPECT_EQ("vorlo identify: " + m["error"]["message"].get<std::string>(), Lines(many.err).back());
}

} // namespace
} // namespace vorlo::cli
