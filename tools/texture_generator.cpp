#include "tools/texture_generator.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/file_system.h"
#include "formats/byte_order.h"
#include "formats/integer_mix.h"

namespace kestrel {
namespace {

// Texels are stored blue, green, red, and the low bits are dropped: red 255, green 128, blue 0
// becomes 31, 32, 0, which packs to 0xFC00.
uint16_t To565(const uint8_t* bgra) {
    return static_cast<uint16_t>(((bgra[2] >> 3) << 11) | ((bgra[1] >> 2) << 5) | (bgra[0] >> 3));
}

// Repeats the high bits in the low ones so that the full range is reached: 31 becomes 248 | 7 =
// 255, and 0 stays 0. The result is in red, green, blue order, the reverse of a texel.
void From565(uint16_t c, int rgb[3]) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// End points at the darkest and brightest texel, indices to the nearest of
// the four colours: plain, but a real DXT1 stream for the reader.
void EncodeBlock(const BgraImage& image, int32_t bx, int32_t by, uint8_t* block) {
    const uint8_t* texels[16];
    // The luma below lies between 0 and 1020, so the first texel replaces both start values, and a
    // flat block keeps texel 0 for both ends.
    int brightest = 0, darkest = 0, high = -1, low = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        texels[i] = image.pixels.data() + (static_cast<size_t>(by + i / 4) * image.width + bx + i % 4) * 4;
        const int luma = texels[i][0] + 2 * texels[i][1] + texels[i][2];
        if (luma > high) high = luma, brightest = i;
        if (luma < low) low = luma, darkest = i;
    }
    uint16_t c0 = To565(texels[brightest]);
    uint16_t c1 = To565(texels[darkest]);
    // DXT1 has four opaque colours only when the first end point is the larger number, and luma
    // does not ensure that: pure green (0x07E0) is brighter than pure red (0xF800) but smaller as
    // a number.
    if (c0 < c1) std::swap(c0, c1);
    StoreLE16(block, c0);
    StoreLE16(block + 2, c1);
    int palette[4][3];
    From565(c0, palette[0]);
    From565(c1, palette[1]);
    for (int c = 0; c < 3; ++c) {
        palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
        palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
    }
    for (int y = 0; y < 4; ++y) {
        uint8_t row = 0;
        for (int x = 0; x < 4; ++x) {
            const uint8_t* t = texels[4 * y + x];
            int best = 0, bestDistance = 1 << 30;
            // Equal end points select the three-colour mode, where index 3 is not a blend of the
            // two, so only index 0 is tried.
            for (int k = 0; k < (c0 == c1 ? 1 : 4); ++k) {
                const int dr = palette[k][0] - t[2], dg = palette[k][1] - t[1], db = palette[k][2] - t[0];
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) bestDistance = distance, best = k;
            }
            // Two bits per texel, the leftmost in the lowest bits: indices 0, 1, 2, 3 from left to
            // right give 0xE4.
            row = static_cast<uint8_t>(row | (best << (2 * x)));
        }
        block[4 + y] = row;
    }
}

// path is UTF-8, on Windows too.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size())),
                       std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

std::vector<uint8_t> BuildSampleDds(const BgraImage& image, DdsWriteFormat format) {
    std::vector<uint8_t> out;
    AppendDdsFileHeader(out, static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), format);
    const auto w = static_cast<size_t>(image.width);
    const auto h = static_cast<size_t>(image.height);
    if (format == DdsWriteFormat::kDxt1) {
        // A 4 x 4 block takes 8 bytes, half a byte per texel, so a 64 x 64 image needs 2048 bytes
        // after the header.
        out.resize(kDdsDataOffset + w * h / 2);
        uint8_t* block = out.data() + kDdsDataOffset;
        for (int32_t by = 0; by + 4 <= image.height; by += 4) {
            for (int32_t bx = 0; bx + 4 <= image.width; bx += 4, block += 8) EncodeBlock(image, bx, by, block);
        }
    } else {
        const size_t bytesPerPixel = format == DdsWriteFormat::kBgra32 ? 4 : 3;
        for (size_t i = 0; i < w * h; ++i) {
            // Taking three bytes of a BGRA texel drops its alpha; the rows follow each other
            // without padding.
            out.insert(out.end(), image.pixels.begin() + static_cast<ptrdiff_t>(4 * i),
                       image.pixels.begin() + static_cast<ptrdiff_t>(4 * i + bytesPerPixel));
        }
    }
    return out;
}

std::vector<uint8_t> BuildSampleTextureBin(const std::vector<std::vector<std::string>>& sets, int32_t areaCount,
                                           int32_t pathCount) {
    std::vector<uint8_t> out(8);
    StoreLE32(out.data(), static_cast<uint32_t>(sets.size()));
    StoreLE32(out.data() + 4, 0);
    for (size_t s = 0; s < sets.size(); ++s) {
        const size_t at = out.size();
        out.resize(at + 5);
        StoreLE32(out.data() + at, static_cast<uint32_t>(sets[s].size()));
        out[at + 4] = static_cast<uint8_t>(s);
        for (const std::string& name : sets[s]) {
            const size_t tileAt = out.size();
            // A tile record is a 20-byte name, two 32-bit counts, 16 bytes per area and 24 per
            // path: 28 + 16 + 48 = 92 bytes with the default counts. The filler goes in first, and
            // the name and counts then overwrite their places.
            out.resize(tileAt + 28 + static_cast<size_t>(areaCount) * 16 + static_cast<size_t>(pathCount) * 24, 0xA5);
            std::fill(out.begin() + static_cast<ptrdiff_t>(tileAt), out.begin() + static_cast<ptrdiff_t>(tileAt + 20), 0);
            // Stopping at 19 characters leaves the last byte of the cleared field zero, which ends
            // the name.
            std::copy(name.begin(), name.begin() + static_cast<ptrdiff_t>(std::min<size_t>(name.size(), 19)),
                      out.begin() + static_cast<ptrdiff_t>(tileAt));
            StoreLE32(out.data() + tileAt + 20, static_cast<uint32_t>(areaCount));
            StoreLE32(out.data() + tileAt + 24, static_cast<uint32_t>(pathCount));
        }
    }
    return out;
}

BgraImage MakeSampleTexture(int32_t width, int32_t height, uint32_t number, bool night) {
    BgraImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const uint32_t base = MixBits(number * 2654435761U + 17);
    const int red = static_cast<int>(base & 0xFF), green = static_cast<int>((base >> 8) & 0xFF),
              blue = static_cast<int>((base >> 16) & 0xFF);
    const int32_t field = std::max(4, width / 4);
    uint8_t* p = image.pixels.data();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const int shade = ((x / field + y / field) % 2) * 40 - 20;
            const int noise = static_cast<int>(MixBits(number ^ static_cast<uint32_t>(y * 65599 + x)) % 31) - 15;
            int r = red + shade + noise, g = green + shade + noise, b = blue + shade + noise;
            if (night) r /= 4, g /= 4, b = b / 3 + 20;
            p[0] = static_cast<uint8_t>(std::clamp(b, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
            p[3] = 255;
        }
    }
    return image;
}

std::string SampleTileName(int set, int tile) {
    char name[32];
    // The remainders hold the name to 12 characters; set 1, tile 5 gives Tile0105.bmp.
    std::snprintf(name, sizeof name, "Tile%02d%02d.bmp", set % 100, tile % 100);
    return name;
}

int GenerateSampleTextures(const std::string& folder, const SampleTextureOptions& options) {
    std::vector<std::vector<std::string>> sets;
    size_t made = 0;
    for (size_t s = 0; s < options.tilesPerSet.size(); ++s) {
        sets.emplace_back();
        for (int k = 0; k < options.tilesPerSet[s]; ++k) {
            const std::string name = SampleTileName(static_cast<int>(s), k);
            sets.back().push_back(name);
            const std::string base = name.substr(0, name.size() - 4);
            // The count runs on from set to set, so the formats do not start afresh: after 10
            // tiles and with three formats, the next set begins at format 1. The list must hold at
            // least one format.
            const DdsWriteFormat format = options.formats[made++ % options.formats.size()];
            // With seed 1, tile 3 of set 2 gets 1000003 + 35 = 1000038. Day and night use the same
            // number and so show the same pattern.
            const uint32_t number = options.seed * 1000003U + static_cast<uint32_t>(s * 16 + static_cast<size_t>(k));
            for (const bool night : {false, true}) {
                const BgraImage image = MakeSampleTexture(options.textureSize, options.textureSize, number, night);
                if (!WriteFile(JoinPath(folder, base + (night ? "N.dds" : ".dds")), BuildSampleDds(image, format))) {
                    return 1;
                }
            }
        }
    }
    return WriteFile(JoinPath(folder, "texture.bin"), BuildSampleTextureBin(sets)) ? 0 : 1;
}

}  // namespace kestrel
