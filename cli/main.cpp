#include "cli/cli_main.h"

int main(int argc, char** argv) { return vorlo::cli::Main(argc, argv); }
