#include "landsmith/rebuild_inputs.h"

#include <cstdint>
#include <functional>

#include "core/file_system.h"
#include "core/raw_grid_file.h"
#include "core/theater_level.h"
#include "core/error_amounts.h"
#include "landsmith/error_numbers.h"

namespace kestrel::landsmith {
namespace {

int32_t NoMemory(const RunContext& run) {
    run.ReportProblem(Problem{.kind = ProblemKind::kNoMemory, .amount = kAllocateNoMemory, .endsRun = true});
    return kAllocateNoMemory;
}

// Reads one input grid: the file is opened once for its size and its bytes,
// and only a regular file is opened (a pipe or a device in its place is
// refused before a byte is read).  widthProblem words why a width the
// limits refuse cannot serve.  Prints why and returns the error amount when
// the grid cannot be had.
template <class T>
int32_t ReadInputGrid(const std::string& path, const char* what, const char* heading, const RawGridLimits& limits,
                      const std::function<void(int32_t)>& widthProblem, int32_t& width, LevelArray<T>& values,
                      const RunContext& run) {
    const RawGridRead read = ReadRawGridFile(ResolvePath(path), limits, values, [heading, &run](int32_t readWidth) {
        run.Report(ReportRole::kReading, "Reading %s (MapWidth %d)...\n", heading, readWidth);
    });
    switch (read.status) {
        case RawGridStatus::kRead:
            width = read.width;
            run.Report(ReportRole::kDone, "Done\n");
            return 0;
        case RawGridStatus::kCannotOpen:
            run.Report(ReportRole::kError, "*ERROR: Could not open the %s \"%s\".\n", what, path.c_str());
            return kErrorBuildInput;
        case RawGridStatus::kWidthRefused:
            if (read.size == 0) {
                run.Report(ReportRole::kError, "*ERROR: The %s \"%s\" is empty.\n", what, path.c_str());
            } else {
                widthProblem(read.width);
            }
            return kErrorBuildInput;
        case RawGridStatus::kNoMemory:
            return NoMemory(run);
        case RawGridStatus::kReadFailed:
            break;
    }
    run.Report(ReportRole::kError, "*ERROR: Could not read %zu bytes from the %s \"%s\".\n",
                 static_cast<size_t>(read.width) * static_cast<size_t>(read.width) * sizeof(T), what, path.c_str());
    return kErrorBuildInput;
}

// The night master file's switch is '/', which takes the first slash of an
// absolute POSIX path typed after it (/NIGHT_MASTER of /tmp/x names tmp/x).
// Where paths are not formed with '/', an absolute one starts with a drive
// and loses nothing, so the hint is left out there.
void HintAtTheSwitchsSlash(const std::string& nightMasterPath, const RunContext& run) {
    if (platform::kPreferredSeparator != '/' || nightMasterPath.empty() || nightMasterPath[0] == '/') return;
    run.Report(ReportRole::kError,
                 "        The switch / takes the first slash: the absolute POSIX path \"/%s\" is written \"//%s\".\n",
                 nightMasterPath.c_str(), nightMasterPath.c_str());
}

}  // namespace

int32_t ReadTileOffsetGrid(const std::string& path, TileOffsetGrid& grid, const RunContext& run) {
    const RawGridLimits limits{.minWidth = 1, .widthStep = kTileOffsetWidthStep};
    return ReadInputGrid(
        path, "tile-offset file", "Tile Offset Data file", limits,
        [&path, &run](int32_t width) {
            run.Report(ReportRole::kError,
                         "*ERROR: The tile-offset file \"%s\" holds a grid %d posts wide; the build needs a positive "
                         "multiple of %d.\n",
                         path.c_str(), width, kTileOffsetWidthStep);
        },
        grid.width, grid.values, run);
}

int32_t ReadElevationGrid(const std::string& path, int32_t tileWidth, ElevationGrid& grid, const RunContext& run) {
    // Four posts per tile; a width past the int range can match no file.
    const int64_t needed = 4 * static_cast<int64_t>(tileWidth);
    const auto neededWidth = static_cast<int32_t>(needed > INT32_MAX ? -1 : needed);
    const RawGridLimits limits{.minWidth = neededWidth, .maxWidth = neededWidth};
    return ReadInputGrid(
        path, "elevation file", "Elevation Data file", limits,
        [&path, tileWidth, &run](int32_t width) {
            run.Report(ReportRole::kError,
                         "*ERROR: The elevation file \"%s\" holds a grid %d posts wide; the build needs %d (four "
                         "times the tile-offset width).\n",
                         path.c_str(), width, 4 * tileWidth);
        },
        grid.width, grid.values, run);
}

int32_t CheckTileNumbers(std::span<const int32_t> tiles, int32_t gridWidth, const std::string& tileOffsetPath,
                         const std::string& dayMasterPath, const std::string& nightMasterPath, int32_t farTileSize,
                         const RunContext& run) {
    int32_t largest = -1;
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i] < 0) {
            run.Report(ReportRole::kError,
                         "*ERROR: The tile-offset file \"%s\" holds the negative tile number %d (row %d, column %d).\n",
                         tileOffsetPath.c_str(), tiles[i], static_cast<int>(i / static_cast<size_t>(gridWidth)),
                         static_cast<int>(i % static_cast<size_t>(gridWidth)));
            return kErrorBuildInput;
        }
        if (tiles[i] > largest) largest = tiles[i];
    }
    const int64_t entryBytes = static_cast<int64_t>(farTileSize) * farTileSize;
    const int64_t needed = static_cast<int64_t>(largest) + 1;
    for (const std::string* path : {&dayMasterPath, &nightMasterPath}) {
        const int64_t size = GetFileSize(*path);
        if (size < 0) {
            run.Report(ReportRole::kError, "*ERROR: Could not open the master far-tile file \"%s\".\n", path->c_str());
            if (path == &nightMasterPath) HintAtTheSwitchsSlash(nightMasterPath, run);
            return kErrorBuildInput;
        }
        if (size / entryBytes < needed) {
            run.Report(ReportRole::kError,
                         "*ERROR: The master far-tile file \"%s\" holds %lld entries for far tiles of %d pixels; tile "
                         "number %d needs %lld.\n",
                         path->c_str(), static_cast<long long>(size / entryBytes), farTileSize, largest,
                         static_cast<long long>(needed));
            return kErrorBuildInput;
        }
    }
    return 0;
}

// Resolves the path first, as the grid readers do, so that both look in the same place; a path
// that names a regular file gives false.
bool FolderExists(const std::string& path) { return platform::Inspect(ResolvePath(path)).folder; }

}  // namespace kestrel::landsmith
