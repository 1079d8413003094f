#include "app/app_main.h"

#ifdef _WIN32
#include <cstdio>
#include <windows.h>

namespace {
// A window program has no console of its own: --help, --version and usage
// errors go to the console it was started from, if any.
void UseParentConsole()
{
    if (::GetStdHandle(STD_ERROR_HANDLE) != nullptr && ::GetFileType(::GetStdHandle(STD_ERROR_HANDLE)) != FILE_TYPE_UNKNOWN)
        return; // redirected to a file or pipe: keep that
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}
} // namespace
#endif

int main(int argc, char** argv)
{
#ifdef _WIN32
    UseParentConsole();
#endif
    return vorlo::RunApplication(argc, argv);
}
