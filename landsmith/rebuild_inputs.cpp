#include "landsmith/rebuild_inputs.h"



#include "console/console.h"
#include "console/tool_settings.h"
#include "core/file_system.h"
#include "core/theater_level.h"
#include "formats/read_only_file.h"
#include "landsmith/error_numbers.h"

namespace kestrel::landsmith {
namespace {

int32_t NoMemory() {
    PrintAllocationFailure();
    return kAllocateNoMemory;
}

// Opens the input for the whole of its reading, so that its size and its
// bytes come from the same file; only a regular file is opened (a pipe or a
// device in its place is refused before a byte is read).  Prints why and
// returns false when it cannot be opened or is empty.
bool OpenInput(const std::string& path, const char* what, ReadOnlyFile& file) {
    if (!file.Open(ResolvePath(path))) {
        PrintColored(kAttrError, "*ERROR: Could not open the %s \"%s\".\n", what, path.c_str());
        return false;
    }
    if (file.Size() == 0) {
        PrintColored(kAttrError, "*ERROR: The %s \"%s\" is empty.\n", what, path.c_str());
        return false;
    }
    return true;
}

template <class T>
int32_t ReadGrid(ReadOnlyFile& file, const std::string& path, const char* what, int32_t width, LevelArray<T>& values) {
    if (!AllocateRawGrid(width, values)) return NoMemory();
    if (!ReadRawGrid(file, values)) {
        PrintColored(kAttrError, "*ERROR: Could not read %zu bytes from the %s \"%s\".\n",
                     static_cast<size_t>(width) * static_cast<size_t>(width) * sizeof(T), what, path.c_str());
        return kErrorBuildInput;
    }
    PrintColored(kAttrDone, "Done\n");
    return 0;
}

}  // namespace

int32_t ReadTileOffsetGrid(const std::string& path, TileOffsetGrid& grid) {
    const char* what = "tile-offset file";
    ReadOnlyFile file;
    if (!OpenInput(path, what, file)) return kErrorBuildInput;
    const int32_t width = RawGridWidthForSize(file.Size(), 4);
    if (width <= 0 || width % kTileOffsetWidthStep != 0) {
        PrintColored(kAttrError,
                     "*ERROR: The tile-offset file \"%s\" holds a grid %d posts wide; the build needs a positive "
                     "multiple of %d.\n",
                     path.c_str(), width, kTileOffsetWidthStep);
        return kErrorBuildInput;
    }
    grid.width = width;
    PrintColored(kAttrReading, "Reading Tile Offset Data file (MapWidth %d)...\n", width);
    return ReadGrid(file, path, what, width, grid.values);
}

int32_t ReadElevationGrid(const std::string& path, int32_t tileWidth, ElevationGrid& grid) {
    const char* what = "elevation file";
    ReadOnlyFile file;
    if (!OpenInput(path, what, file)) return kErrorBuildInput;
    const int32_t width = RawGridWidthForSize(file.Size(), 2);
    if (static_cast<int64_t>(width) != 4 * static_cast<int64_t>(tileWidth)) {
        PrintColored(kAttrError,
                     "*ERROR: The elevation file \"%s\" holds a grid %d posts wide; the build needs %d (four times the "
                     "tile-offset width).\n",
                     path.c_str(), width, 4 * tileWidth);
        return kErrorBuildInput;
    }
    grid.width = width;
    PrintColored(kAttrReading, "Reading Elevation Data file (MapWidth %d)...\n", width);
    return ReadGrid(file, path, what, width, grid.values);
}

int32_t CheckTileNumbers(std::span<const int32_t> tiles, int32_t gridWidth, const std::string& tileOffsetPath,
                         const std::string& dayMasterPath, const std::string& nightMasterPath, int32_t farTileSize) {
    int32_t largest = -1;
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i] < 0) {
            PrintColored(kAttrError,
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
            PrintColored(kAttrError, "*ERROR: Could not open the master far-tile file \"%s\".\n", path->c_str());
            return kErrorBuildInput;
        }
        if (size / entryBytes < needed) {
            PrintColored(kAttrError,
                         "*ERROR: The master far-tile file \"%s\" holds %lld entries for far tiles of %d pixels; tile "
                         "number %d needs %lld.\n",
                         path->c_str(), static_cast<long long>(size / entryBytes), farTileSize, largest,
                         static_cast<long long>(needed));
            return kErrorBuildInput;
        }
    }
    return 0;
}

bool FolderExists(const std::string& path) { return platform::Inspect(ResolvePath(path)).folder; }

}  // namespace kestrel::landsmith
