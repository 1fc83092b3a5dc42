// The colours of a painted image matched to the theater's palette: each
// pixel's colour becomes the palette index of that exact colour, or, when
// asked, of the nearest one in CIELAB.  Where the palette holds a colour
// more than once, a post that already has one of its indices keeps it, so
// that an unchanged image changes nothing and an edit only what was painted.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/theater_palette.h"
#include "landport/colour_space.h"

namespace kestrel::landport {

// An image as read: rows top (north) first, one 0xRRGGBB per pixel, and
// whether each pixel is fully transparent.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> transparent;  // empty when the image has no alpha
};

// A pixel's place in the mapping: a palette index (the lowest of its colour)
// or kKeepPost for a transparent pixel, which leaves its post as it is.
inline constexpr uint16_t kKeepPost = 256;

struct OffPalettePixel {
    int32_t x = 0, y = 0;  // from the image's top left, as paint programs count
    uint32_t colour = 0;
};

struct PaletteMapping {
    std::vector<uint16_t> pixels;  // width x height, rows top first
    // Pixels whose colour the palette does not hold (without nearest they
    // are left unmapped and the mapping refused).
    int64_t offPalettePixels = 0;
    std::vector<OffPalettePixel> firstOffPalette;  // the first few, in reading order
    int64_t transparentPixels = 0;
    // With nearest: the largest CIELAB difference (CIE76) of a colour moved.
    double largestDifference = 0;
    size_t distinctColours = 0;
};

class TheaterColours {
public:
    explicit TheaterColours(std::span<const uint8_t, kTheaterPaletteBytes> palette);

    uint32_t ColourOf(uint8_t index) const { return colours_[index]; }
    // The lowest index of the colour, or -1 when the palette lacks it.
    int LowestIndexOf(uint32_t colour) const;
    // The index (lowest of its colour) nearest to colour in CIELAB, and the
    // difference.
    uint8_t Nearest(uint32_t colour, double& difference) const;
    // The index a post holding current takes for a pixel mapped to pixel.
    uint8_t Choose(uint16_t pixel, uint8_t current) const {
        if (pixel == kKeepPost) return current;
        const uint8_t lowest = static_cast<uint8_t>(pixel);
        return colours_[current] == colours_[lowest] ? current : lowest;
    }
    // True when a post holding current shows the pixel's colour.
    bool Shows(uint16_t pixel, uint8_t current) const {
        return pixel == kKeepPost || colours_[current] == colours_[static_cast<uint8_t>(pixel)];
    }

private:
    std::array<uint32_t, 256> colours_{};
    std::array<Lab, 256> lab_{};
    std::vector<std::pair<uint32_t, uint8_t>> lowest_;  // sorted by colour
};

// A new palette for the theater re-indexes the posts of every level the
// image does not paint, so that each shows the colour it showed before, or
// the nearest the new palette holds:
//   - an entry whose colour the new palette keeps at the same index keeps
//     its index (a level that uses only such entries keeps its bytes);
//   - any other entry takes the new entry nearest to its colour by squared
//     red, green and blue difference (exact integers: the same table on
//     every platform), the lowest index among equals (so a colour that
//     moved takes the first index that holds it).
// Only the new palette's first candidates entries are chosen (an image's
// colour table may be shorter than the 256 entries Theater.map holds).
struct PaletteRemap {
    PaletteRemap() {
        for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<uint8_t>(i);
    }
    std::array<uint8_t, 256> index{};
    std::array<int32_t, 256> distanceSquared{};  // to the colour taken, per old index
    bool identity = true;                        // every index keeps its colour and place
};

PaletteRemap RemapPalette(const TheaterColours& from, const TheaterColours& to, int candidates = 256);

int32_t RgbDistanceSquared(uint32_t a, uint32_t b);

// Maps every pixel of image.  With nearest, colours the palette lacks take
// the nearest one; without, they are counted (and the first few kept) and
// left as index 0.
PaletteMapping MapToPalette(const RgbImage& image, const TheaterColours& colours, bool nearest);

// "#rrggbb".
std::string ColourName(uint32_t colour);

}  // namespace kestrel::landport
