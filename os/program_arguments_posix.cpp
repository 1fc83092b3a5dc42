/*
 * Copies argv from index 1 on; an argc of 0 or 1 gives an empty vector.
 */
#include "os/program_arguments.h"

namespace kestrel {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

}  // namespace kestrel
