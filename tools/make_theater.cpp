// make_theater FOLDER [SEGMENTS [SEED]]: writes a sample theater's terrain
// files into FOLDER (created when missing).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "tools/theater_generator.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: make_theater FOLDER [SEGMENTS [SEED]]\n");
        return 2;
    }
    kestrel::SampleTheaterOptions options;
    if (argc > 2) options.segments = std::atoi(argv[2]);
    if (argc > 3) options.seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    if (options.segments < 1 || options.segments > 128) {
        std::fprintf(stderr, "make_theater: SEGMENTS must lie between 1 and 128\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    if (error) {
        std::fprintf(stderr, "make_theater: cannot create %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    // The level saves show their progress on the console.
    kestrel::ConsoleReporter reporter;
    kestrel::RunContext run;
    run.reporter = &reporter;
    const int code = kestrel::GenerateSampleTheater(argv[1], options, run);
    if (code != 0) {
        std::fprintf(stderr, "make_theater: writing the theater into %s failed (%d)\n", argv[1], code);
        return 1;
    }
    std::printf("Sample theater of %d segments (seed %u) written to %s\n", options.segments, options.seed, argv[1]);
    return 0;
}
