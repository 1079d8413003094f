#pragma once

// A read-write stream on a file of its own in the temp folder, gone once it
// is closed. std::tmpfile() is not used: the Windows C runtime makes its
// files in the drive's root under names every process counts out alike, so
// two test programs running at once can pick the same name, and one of them
// gets no stream at all.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace vorlo::testing {

inline std::FILE* OpenScratchStream()
{
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("vorlo-scratch-" + std::to_string(entropy()) + "-" + std::to_string(ticks) + "-" +
         std::to_string(counter++));
#ifdef _WIN32
    // "D": the C runtime deletes the file when the stream is closed.
    return _wfopen(path.c_str(), L"w+bD");
#else
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    if (f != nullptr) std::filesystem::remove(path); // stays readable until closed
    return f;
#endif
}

} // namespace vorlo::testing
