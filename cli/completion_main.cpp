// Writes the bash completion script of vorlo to the file named by its
// argument; run at build time, so the completion always matches the command
// table it was built with.
#include "cli/bash_completion.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: vorlo_completion OUT\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << vorlo::cli::BashCompletion();
    out.close();
    if (!out) {
        std::cerr << "vorlo_completion: can't write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
