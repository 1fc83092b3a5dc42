// The command-line arguments after the program name, as UTF-8: on Windows
// read from the wide command line, so that a theater under "C:\Users\Zoë\"
// can be named whatever the console's code page.
#pragma once

#include <string>
#include <vector>

namespace kestrel {

std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace kestrel
