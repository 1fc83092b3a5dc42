/*
 * Splits the wide command line and converts each argument to UTF-8, ignoring argc and argv unless
 * the split fails; one LocalFree releases the whole array of arguments.
 */
#include "os/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "os/windows_text.h"

namespace kestrel {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
        return arguments;
    }
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

}  // namespace kestrel
