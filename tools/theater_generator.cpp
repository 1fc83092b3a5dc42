#include "tools/theater_generator.h"

#include <algorithm>
#include <cmath>

#include "core/file_system.h"
#include "core/theater_files.h"

namespace kestrel {
namespace {

// Each input has its own odd factor, so swapping x and y generally changes the result; the
// unsigned products wrap, which keeps the values the same on any platform.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Value noise in [0, 1] on a lattice of the given cell size, smoothly
// interpolated.
float ValueNoise(float x, float y, float cell, uint32_t seed) {
    const float fx = x / cell;
    const float fy = y / cell;
    // The detour through a signed integer keeps negative coordinates defined: -1 wraps to
    // 0xFFFFFFFF, and adding 1 for the next corner wraps back to 0.
    const auto ix = static_cast<uint32_t>(static_cast<int64_t>(std::floor(fx)));
    const auto iy = static_cast<uint32_t>(static_cast<int64_t>(std::floor(fy)));
    const float tx = fx - std::floor(fx);
    const float ty = fy - std::floor(fy);
    // This curve is flat at 0 and 1, so neighbouring cells join without a crease; 0.25 becomes
    // 0.15625.
    const float sx = tx * tx * (3.0f - 2.0f * tx);
    const float sy = ty * ty * (3.0f - 2.0f * ty);
    const auto corner = [&](uint32_t dx, uint32_t dy) {
        return static_cast<float>(Hash(ix + dx, iy + dy, seed) & 0xffffu) / 65535.0f;
    };
    const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

// Elevation in feet at level-0 coordinates (x, y) of a theater of the given
// width: a few octaves of noise, a sea below a threshold, ridged mountains.
int16_t ElevationAt(float x, float y, float theaterWidth, uint32_t seed) {
    float sum = 0.0f;
    float amplitude = 1.0f;
    float total = 0.0f;
    // Cell size and weight halve with each octave. A width of 256 gives cells of 64, 32, 16, 8, 4
    // and 2 and a total weight of 1.96875. The lower bound of 8 ensures at least three octaves, so
    // the total is never zero.
    float cell = std::max(theaterWidth / 4.0f, 8.0f);
    for (int octave = 0; octave < 6 && cell >= 2.0f; ++octave) {
        sum += amplitude * ValueNoise(x, y, cell, seed + static_cast<uint32_t>(octave) * 101u);
        total += amplitude;
        amplitude *= 0.5f;
        cell *= 0.5f;
    }
    const float land = sum / total;  // about 0.2 .. 0.8
    const float seaLevel = 0.45f;
    if (land < seaLevel) return 0;
    // Stretches the part above the sea to 0 to 1, so land rises from 0 feet at the shore instead
    // of starting with a cliff.
    const float height = (land - seaLevel) / (1.0f - seaLevel);
    // Folds the noise about its middle: 0.5 gives 1, while 0 and 1 give 0, so crests follow the
    // line where the noise is 0.5.
    const float ridge = 1.0f - std::fabs(2.0f * ValueNoise(x, y, std::max(theaterWidth / 8.0f, 4.0f), seed ^ 0x5eedu) - 1.0f);
    // A height of 0.5 on a crest gives 2250 + 1750 = 4000 feet. The largest sum is 12500, which
    // fits the 16-bit result.
    const float feet = 9000.0f * height * height + 3500.0f * height * ridge * ridge;
    return static_cast<int16_t>(std::clamp(feet, 0.0f, 20000.0f));
}

// The height selects a band of entries and the noise one entry within it: 1000 feet with noise 21
// gives 32 + 5 = 37.
uint8_t PaletteForHeight(int elevation, uint32_t noise) {
    if (elevation <= 0) return 1;                     // sea
    if (elevation < 300) return static_cast<uint8_t>(16 + noise % 4);     // coast
    if (elevation < 3000) return static_cast<uint8_t>(32 + noise % 16);   // lowland
    if (elevation < 7000) return static_cast<uint8_t>(64 + noise % 16);   // hills
    return static_cast<uint8_t>(96 + noise % 8);                          // rock and snow
}

int32_t TileForHeight(int elevation, uint32_t noise) {
    if (elevation <= 0) return 0;
    if (elevation < 3000) return 1 + static_cast<int32_t>(noise % 6);
    if (elevation < 7000) return 7 + static_cast<int32_t>(noise % 6);
    return 13 + static_cast<int32_t>(noise % (kSampleTileNumberCount - 13));
}

}  // namespace

int FillSampleLevel(TheaterLClass& level, const SampleTheaterOptions& options, int lod) {
    const int32_t width = SampleLevelWidth(options.segments, lod);
    if (int code = level.Allocate(width)) return code;
    level.lod = lod;
    // One post covers scale x scale level-0 posts: at lod 2, post 3 is sampled at 3.5 x 4 = 14.
    const int scale = 1 << lod;
    const float theaterWidth = static_cast<float>(SampleLevelWidth(options.segments, 0));
    const uint32_t seed = options.seed;

    for (int r = 0; r < width; ++r) {
        for (int c = 0; c < width; ++c) {
            // Each post of a coarser level stands for the centre of its
            // square of level-0 posts.
            const float x = (static_cast<float>(c) + 0.5f) * static_cast<float>(scale);
            const float y = (static_cast<float>(r) + 0.5f) * static_cast<float>(scale);
            const size_t i = level.PostIndex(r, c);
            level.elevations[i] = ElevationAt(x, y, theaterWidth, seed);
        }
    }
    // Regions of 8 x 8 level-0 posts share a tile, so the tile of a region
    // comes from its centre.
    for (int r = 0; r < width; ++r) {
        for (int c = 0; c < width; ++c) {
            const size_t i = level.PostIndex(r, c);
            const int elevation = level.elevations[i];
            // At lod 1, post 9 lies at level-0 position 18, in region 2, whose centre is 20. Using
            // the region's height and hash rather than the post's gives its posts the same tile.
            const uint32_t regionX = static_cast<uint32_t>(c * scale / 8);
            const uint32_t regionY = static_cast<uint32_t>(r * scale / 8);
            const int regionHeight = ElevationAt(static_cast<float>(regionX * 8 + 4), static_cast<float>(regionY * 8 + 4),
                                                 theaterWidth, seed);
            level.tileOffsets[i] = TileForHeight(regionHeight, Hash(regionX, regionY, seed ^ 0x711eu));
            level.paletteOffsets[i] =
                PaletteForHeight(elevation, elevation <= 0 ? 0 : Hash(static_cast<uint32_t>(c), static_cast<uint32_t>(r), seed));

            // A plausible normal from the local slope: theta the quantised
            // azimuth of the downhill direction, phi the inclination.
            const int east = level.elevations[level.PostIndex(r, std::min(c + 1, width - 1))];
            const int north = level.elevations[level.PostIndex(std::min(r + 1, width - 1), c)];
            const float postSpacing = 80.0f * static_cast<float>(scale);
            const float dx = static_cast<float>(east - elevation) / postSpacing;
            const float dy = static_cast<float>(north - elevation) / postSpacing;
            const float slope = std::sqrt(dx * dx + dy * dy);
            const float azimuth = std::atan2(-dy, -dx);
            const float turn = azimuth < 0 ? azimuth + 6.2831853f : azimuth;
            // A full turn is 256 steps, a quarter turn 64; the mask brings a turn that rounds up
            // to 256 back to 0.
            level.normalTheta[i] = static_cast<uint8_t>(static_cast<int>(turn / 6.2831853f * 256.0f) & 0xff);
            // Level ground gives 0 and a slope of 45 degrees gives 127.
            level.normalPhi[i] = static_cast<uint8_t>(std::min(255.0f, std::atan(slope) / 1.5707963f * 255.0f));
        }
    }
    level.modified = true;
    return 0;
}

void BuildSampleTheaterMap(uint32_t seed, std::string& bytes) {
    bytes.assign(28 + 1024 + 2048, '\0');
    for (size_t i = 0; i < 28; ++i) bytes[i] = static_cast<char>(Hash(static_cast<uint32_t>(i), 1, seed) & 0xff);
    for (int entry = 0; entry < 256; ++entry) {
        // A smooth ramp from deep blue through green and brown to white.
        const float t = static_cast<float>(entry) / 255.0f;
        const auto channel = [](float v) { return static_cast<char>(static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        // Entry 255 starts at 28 + 1020 = 1048, so the palette ends at 1052, just where the
        // trailer begins.
        char* p = bytes.data() + 28 + 4 * entry;
        p[0] = channel(t < 0.5f ? t * 1.2f : 0.6f + (t - 0.5f) * 0.8f);
        p[1] = channel(t < 0.3f ? 0.3f + t : 0.6f + (t - 0.3f) * 0.5f);
        // This channel drops from 0.8 to about 0.27 at entry 26, while the pieces of the other two
        // meet at 0.6.
        p[2] = channel(t < 0.1f ? 0.8f : 0.2f + t * 0.7f);
        p[3] = 0;
    }
    for (size_t i = 28 + 1024; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(Hash(static_cast<uint32_t>(i), 2, seed) & 0xff);
    }
}

int GenerateSampleTheater(const std::string& folder, const SampleTheaterOptions& options, const RunContext& run) {
    // Without this test a count of 0 would leave the loop at level 0 and write a map with no
    // levels.
    if (options.segments < 1) return 1;
    for (int lod = 0; lod < kLevelCount; ++lod) {
        // Widths halve from level to level, so no later one can fit either. Four segments give
        // 256, 128, 64, 32 and 16; level 5, with 8, is left out.
        if (SampleLevelWidth(options.segments, lod) < kBlockSide) break;
        TheaterLClass level;
        level.lFilePath = LevelFilePath(folder, lod);
        level.oFilePath = OffsetFilePath(folder, lod);
        if (int code = FillSampleLevel(level, options, lod)) return code;
        if (int code = level.Save(run)) return code;
    }
    std::string map;
    BuildSampleTheaterMap(options.seed, map);
    // Through the platform layer, so that the folder's name is UTF-8 on
    // Windows too.
    ReplacingFileWriter out;
    // The chain stops at the first failure, so Commit is reached only after the whole map has been
    // written.
    const bool written = out.Open(TheaterMapPath(folder), run) &&
                         out.Write({reinterpret_cast<const uint8_t*>(map.data()), map.size()}) && out.Commit();
    return written ? 0 : 1;
}

}  // namespace kestrel
