// make_theater FOLDER [SEGMENTS [SEED]]: writes a sample theater's terrain
// files into FOLDER (created when missing).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "os/program_arguments.h"
#include "tools/theater_generator.h"

int main(int argc, char** argv) {
    // UTF-8 arguments on every platform, so that a folder under
    // "C:\Users\Zoë" is the folder named.
    const std::vector<std::string> arguments = kestrel::ProgramArguments(argc, argv);
    if (arguments.empty() || arguments.size() > 3) {
        std::fprintf(stderr, "usage: make_theater FOLDER [SEGMENTS [SEED]]\n");
        return 2;
    }
    const std::string& folder = arguments[0];
    kestrel::SampleTheaterOptions options;
    if (arguments.size() > 1) options.segments = std::atoi(arguments[1].c_str());
    if (arguments.size() > 2) options.seed = static_cast<uint32_t>(std::strtoul(arguments[2].c_str(), nullptr, 10));
    if (options.segments < 1 || options.segments > 128) {
        std::fprintf(stderr, "make_theater: SEGMENTS must lie between 1 and 128\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(
        std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(folder.data()), folder.size())), error);
    if (error) {
        std::fprintf(stderr, "make_theater: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    // The level saves show their progress on the console.
    kestrel::ConsoleReporter reporter;
    kestrel::RunContext run;
    run.reporter = &reporter;
    const int code = kestrel::GenerateSampleTheater(folder, options, run);
    if (code != 0) {
        std::fprintf(stderr, "make_theater: writing the theater into %s failed (%d)\n", folder.c_str(), code);
        return 1;
    }
    std::printf("Sample theater of %d segments (seed %u) written to %s\n", options.segments, options.seed,
                folder.c_str());
    return 0;
}
