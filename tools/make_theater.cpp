// make_theater FOLDER [SEGMENTS [SEED]]: writes a sample theater's terrain
// files into FOLDER (created when missing).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "os/program_arguments.h"
#include "tools/sample_tool_arguments.h"
#include "tools/theater_generator.h"

namespace {

constexpr const char* kUsage =
    "usage: make_theater FOLDER [SEGMENTS [SEED]]\n"
    "Writes a sample theater's terrain files (Theater.L0-L5, Theater.O0-O5 and\n"
    "Theater.map) into FOLDER, which is created when missing.  SEGMENTS: 1 to 128\n"
    "(default 4; 64 and 128 give the simulator's sizes).  SEED: a whole number\n"
    "(default 1).  A folder whose name begins with - is written ./-name.\n";

}  // namespace

int main(int argc, char** argv) {
    // UTF-8 arguments on every platform, so that a folder under
    // "C:\Users\Zoë" is the folder named.
    const std::vector<std::string> arguments = kestrel::ProgramArguments(argc, argv);
    if (const auto status = kestrel::AnswerWithoutRunning("make_theater", kUsage, arguments, 1, 3)) return *status;
    const std::string& folder = arguments[0];
    kestrel::SampleTheaterOptions options;
    // A number with anything after it ("16x") is refused, not read as far
    // as it goes.
    int64_t number = 0;
    if (arguments.size() > 1) {
        if (!kestrel::ReadWholeNumber(arguments[1], 1, 128, number)) {
            std::fprintf(stderr, "make_theater: SEGMENTS must be a whole number from 1 to 128, not \"%s\"\n",
                         arguments[1].c_str());
            return 2;
        }
        options.segments = static_cast<int>(number);
    }
    if (arguments.size() > 2) {
        if (!kestrel::ReadWholeNumber(arguments[2], 0, UINT32_MAX, number)) {
            std::fprintf(stderr, "make_theater: SEED must be a whole number from 0 to 4294967295, not \"%s\"\n",
                         arguments[2].c_str());
            return 2;
        }
        options.seed = static_cast<uint32_t>(number);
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
