// make_height_grid: turns a level's exported elevations into the viewer's
// height-grid file.
//   make_height_grid ELEVATIONS LEVEL OUTPUT
// ELEVATIONS is a component file "Theater.e%d": headerless signed 16-bit
// little-endian posts, W x W of them, row 0 first, W = sqrt(size / 2).
// LEVEL (0..5) gives the post spacing, 2^LEVEL x 3279.97998046875 x 0.25
// feet.  The output holds the count W x W, the spacing and the posts.
// Exit codes: 0 done, 1 usage, 2 unreadable or malformed input (anything but
// a regular file included: a folder, pipe or device), 3 write failure (the
// output is then not left half written).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "core/raw_grid_file.h"
#include "formats/terrain_scale.h"
#include "os/program_arguments.h"
#include "os/read_only_file.h"
#include "vistaro/core/height_grid.h"

namespace {

// The count is a signed 32-bit field: no grid has more posts than that
// (46340 x 46340 is the widest square below 2^31).
constexpr int32_t kMaxInputWidth = 46340;
static_assert(int64_t{kMaxInputWidth} * kMaxInputWidth <= 0x7FFFFFFF &&
              int64_t{kMaxInputWidth + 1} * (kMaxInputWidth + 1) > 0x7FFFFFFF);

// A UTF-8 path for the standard library, which would read a narrow string in
// the ANSI code page on Windows.
std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

int main(int argc, char** argv) {
    // UTF-8 arguments on every platform (on Windows from the wide command
    // line), so that a theater under "C:\\Users\\Zoë" can be named.
    const std::vector<std::string> arguments = kestrel::ProgramArguments(argc, argv);
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: make_height_grid ELEVATIONS LEVEL OUTPUT\n");
        return 1;
    }
    const std::string& elevations = arguments[0];
    char* end = nullptr;
    const long level = std::strtol(arguments[1].c_str(), &end, 10);
    if (arguments[1].empty() || *end != '\0' || level < 0 || level > 5) {
        std::fprintf(stderr, "make_height_grid: LEVEL must be 0 to 5, not \"%s\"\n", arguments[1].c_str());
        return 1;
    }

    // A regular file only, refused before a byte is read otherwise: a folder
    // cannot be read, a pipe would wait for a writer, /dev/zero never ends.
    // The square must fill the file exactly.
    const kestrel::RawGridLimits limits{.minWidth = 2, .maxWidth = kMaxInputWidth, .exactSize = true};
    kestrel::ElevationGrid grid;
    const kestrel::RawGridRead read = kestrel::ReadRawGridFile(elevations, limits, grid.values);
    const auto size = static_cast<long long>(read.size);
    switch (read.status) {
        case kestrel::RawGridStatus::kRead:
            break;
        case kestrel::RawGridStatus::kCannotOpen:
        case kestrel::RawGridStatus::kReadFailed:
            std::fprintf(stderr, "make_height_grid: cannot read %s: %s\n", elevations.c_str(),
                         kestrel::FileErrorText(read.error).c_str());
            return 2;
        case kestrel::RawGridStatus::kWidthRefused:
            std::fprintf(stderr, "make_height_grid: %s holds %lld bytes, not a square grid of 16-bit posts\n",
                         elevations.c_str(), size);
            return 2;
        case kestrel::RawGridStatus::kNoMemory:
            std::fprintf(stderr, "make_height_grid: not enough memory for %s (%lld bytes)\n", elevations.c_str(), size);
            return 2;
    }
    grid.width = read.width;

    const float spacing = static_cast<float>(kestrel::PostSpacingFeet(static_cast<int>(level)));
    std::vector<uint8_t> out;
    try {
        out = kestrel::vistaro::EncodeHeightGrid(spacing, grid.values);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "make_height_grid: not enough memory for %s (%lld bytes)\n", elevations.c_str(), size);
        return 2;
    }

    const std::string& output = arguments[2];
    const std::filesystem::path partial = PathFromUtf8(output + ".partial");
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (!file.flush()) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            std::fprintf(stderr, "make_height_grid: cannot write %s\n", output.c_str());
            return 3;
        }
    }
    // std::filesystem::rename replaces an existing output on Windows too,
    // where std::rename refuses to.
    std::error_code renamed;
    std::filesystem::rename(partial, PathFromUtf8(output), renamed);
    if (renamed) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        std::fprintf(stderr, "make_height_grid: cannot write %s\n", output.c_str());
        return 3;
    }
    std::printf("%s: %d x %d posts, spacing %.4f ft\n", output.c_str(), grid.width, grid.width, static_cast<double>(spacing));
    return 0;
}
