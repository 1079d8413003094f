#pragma once

// Runs the whole vorlo command in-process, as the CLI tests need it.

#include "cli/cli_main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace vorlo::cli::testing {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// stdinText is what standard input holds while the command runs.
inline Run Vorlo(std::vector<std::string> args, const std::string& stdinText = "")
{
    // Main expects the program name first, as from a shell; callers pass only the words after it.
    args.insert(args.begin(), "vorlo");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not grow or change until Main has
    // returned.
    for (auto& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    std::istringstream in(stdinText);
    std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
    Run r;
    r.status = Main(static_cast<int>(argv.size()), argv.data(), out, err);
    // The substitute buffer belongs to a local stream, so std::cin needs its own back before this
    // function ends.
    std::cin.rdbuf(saved);
    std::cin.clear();
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Told apart from the same suite run at the same time elsewhere on the
// machine (another checkout's tests).
inline std::string ProcessTag()
{
#ifdef _WIN32
    return std::to_string(_getpid());
#else
    return std::to_string(getpid());
#endif
}

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line feed yields no extra empty line, and empty text yields no lines at all, so
    // check before calling front() or back().
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A folder of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("vorlo-cli-" + ProcessTag() + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 info->test_suite_name() + "-" + info->name());
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const auto p = path_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

} // namespace vorlo::cli::testing
