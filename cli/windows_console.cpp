/*
 * Gives the program its arguments in UTF-8 and sets up the console and standard streams for
 * output.
 */
#include "cli/windows_console.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

namespace vorlo::cli {

namespace {
std::string Utf8(const wchar_t* w)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminating null: "ab" gives 3, an empty string 1, a failure 0.
    if (n <= 1) return {};
    std::string s(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n) - 1);
    return s;
}
} // namespace

WindowsArguments::WindowsArguments()
{
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (wide != nullptr) {
        for (int i = 0; i < n; ++i) strings_.push_back(Utf8(wide[i]));
        ::LocalFree(wide);
    }
    // A separate pass, because a growing strings_ may move its strings and leave earlier pointers
    // dangling.
    for (auto& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
}

void PrepareWindowsConsole()
{
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    // Flushed before the switch, so text already buffered goes out in the mode it was written
    // under.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

} // namespace vorlo::cli
