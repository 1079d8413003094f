#include "cli/cli_main.h"

#ifdef _WIN32
#include "cli/windows_console.h"

int main()
{
    // Arguments as UTF-8 (file names outside the ANSI code page survive),
    // output bytes exactly as on Linux.
    vorlo::cli::WindowsArguments args;
    vorlo::cli::PrepareWindowsConsole();
    return vorlo::cli::Main(args.argc(), args.argv());
}
#else
int main(int argc, char** argv) { return vorlo::cli::Main(argc, argv); }
#endif
