#include "vistaro/theater/theater_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "core/file_system.h"
#include "core/open_theater.h"
#include "core/terrain_normals.h"
#include "core/theater_files.h"
#include "core/theater_level.h"
#include "core/theater_location.h"
#include "core/theater_palette.h"
#include "core/worker_pool.h"
#include "os/platform_files.h"
#include "os/processors.h"

namespace kestrel::vistaro {
namespace {

// The name a theater goes by: its terrain folder's own, or, for a folder
// called terrain, the name of the theater's folder that holds it.
std::string TheaterNameOf(const std::string& terrainFolder) {
    const std::string folder =
        RemoveTrailingSeparator(platform::CanonicalPath(terrainFolder).value_or(terrainFolder));
    const std::string name = FileNameOf(folder);
    if (!EqualIgnoringCase(name, "terrain")) return name;
    const std::string above = FileNameOf(RemoveTrailingSeparator(FolderOf(folder)));
    return above.empty() ? name : above;
}

// The level asked for, or the finest one at most kWidestDefaultLevel wide,
// or the coarsest there is; -1 when there is none.
int ChooseLevel(const OpenedTheater& theater, std::optional<int> asked) {
    if (asked) return *asked;
    int coarsest = -1;
    for (int lod = 0; lod < kLevelCount; ++lod) {
        const int32_t width = theater.levels[static_cast<size_t>(lod)].width;
        if (width == 0) continue;
        if (width <= kWidestDefaultLevel) return lod;
        coarsest = lod;
    }
    return coarsest;
}

// Relief shading from the level's own normals, as a map is shaded: slopes
// that face the north-west lighter, those that face away darker, flat land
// as it is.  The steepness is taken on a square-root scale of the normals'
// own (from flat to the steepest their byte holds), so that the gentle
// slopes of a large theater still read at a distance.
constexpr double kShadeStrength = 0.55;
constexpr double kLightFrom = 7.0 * 3.14159265358979 / 4.0;  // north-west, clockwise from north
constexpr double kThetaStep = 2.0 * 3.14159265358979 / 255.99;
constexpr double kSteepest = 63.99;

std::array<float, 256 * 64> ShadeTable() {
    std::array<float, 256 * 64> table{};
    for (int theta = 0; theta < 256; ++theta) {
        for (int phi = 0; phi < 64; ++phi) {
            const double facing = std::cos((theta + 0.5) * kThetaStep - kLightFrom);
            table[static_cast<size_t>(theta * 64 + phi)] =
                static_cast<float>(1.0 + kShadeStrength * std::sqrt(phi / kSteepest) * facing);
        }
    }
    return table;
}

uint8_t Shaded(uint8_t colour, float shade) {
    return static_cast<uint8_t>(std::clamp(std::lround(colour * shade), 0L, 255L));
}

// The offsets coloured by the palette and shaded by the normals, the
// level's last (northern) row at the top.
BgraImage ColouredOffsets(const TheaterLClass& level, const TheaterPalette& palette) {
    static const std::array<float, 256 * 64> shades = ShadeTable();
    const size_t width = static_cast<size_t>(level.mapWidth);
    BgraImage image;
    image.width = level.mapWidth;
    image.height = level.mapWidth;
    image.pixels.resize(width * width * 4);
    for (size_t row = 0; row < width; ++row) {
        const size_t first = row * width;
        uint8_t* out = image.pixels.data() + (width - 1 - row) * width * 4;
        for (size_t column = 0; column < width; ++column) {
            const uint8_t* entry = palette.data() + 4 * static_cast<size_t>(level.paletteOffsets[first + column]);
            const uint8_t phi = std::min<uint8_t>(level.normalPhi[first + column], 63);
            const float shade = shades[static_cast<size_t>(level.normalTheta[first + column]) * 64 + phi];
            out[4 * column + 0] = Shaded(entry[2], shade);
            out[4 * column + 1] = Shaded(entry[1], shade);
            out[4 * column + 2] = Shaded(entry[0], shade);
            out[4 * column + 3] = 255;
        }
    }
    return image;
}

}  // namespace

int LoadTheaterScene(const std::string& folder, std::optional<int> level, TheaterScene& scene, std::string& file,
                     std::string& why) {
    const Result<TheaterLocation> found = FindTheater(folder);
    if (!found.Ok()) {
        file = found.Failure().file;
        why = found.Failure().detail;
        return kTheaterSceneNotATheater;
    }
    const OpenedTheater theater = OpenTheater(found.Value());
    const std::string& terrainFolder = theater.location.terrainFolder;
    const int lod = ChooseLevel(theater, level);
    if (!theater.HasLevel(lod)) {
        file = LevelFilePath(terrainFolder, lod < 0 ? 0 : lod);
        why = lod < 0 ? "the theater has no level of a level's size"
                      : "the theater has no level " + std::to_string(lod) + " (no Theater.L" + std::to_string(lod) +
                            " and Theater.O" + std::to_string(lod) + " of a level's size)";
        return kTheaterSceneBadLevel;
    }

    if (theater.paletteFound != PaletteFound::kRead) {
        file = TheaterMapPath(terrainFolder);
        // A Theater.map that cannot even be opened is told as missing.
        why = theater.mapSize >= 0
                  ? "holds no palette (shorter than " + std::to_string(kTheaterMapMinimumSize) + " bytes)"
                  : "is missing: the theater's palette colours the terrain";
        return kTheaterSceneBadPalette;
    }
    const TheaterPalette& palette = theater.palette;

    TheaterScene loaded;
    loaded.name = TheaterNameOf(terrainFolder);
    loaded.terrainFolder = terrainFolder;
    loaded.level = lod;
    loaded.journalWaits = theater.journalWaits;
    try {
        WorkerPool workers(UsableProcessorCount());
        TheaterLClass posts;
        RunContext run;
        run.workers = &workers;
        if (!LoadTheaterLevel(terrainFolder, lod, posts, run, why)) {
            file = LevelFilePath(terrainFolder, lod);
            return kTheaterSceneBadLevel;
        }
        loaded.texture = ColouredOffsets(posts, palette);
        loaded.grid.gridSide = posts.mapWidth;
        loaded.grid.postSpacing = NormalPostSpacing(lod);
        loaded.grid.elevations.assign(posts.elevations.begin(), posts.elevations.end());
    } catch (const std::bad_alloc&) {
        file = LevelFilePath(terrainFolder, lod);
        why = "no memory for a level of its size";
        return kTheaterSceneBadLevel;
    }
    scene = std::move(loaded);
    return kTheaterSceneOk;
}

std::string TheaterWindowTitle(const TheaterScene& scene) {
    const std::string width = std::to_string(scene.grid.gridSide);
    return "Vistaro - " + scene.name + " - level " + std::to_string(scene.level) + " (" + width + " x " + width +
           " posts)";
}

}  // namespace kestrel::vistaro
