#include "landport/palette_matching.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "landport/colour_space.h"

namespace kestrel::landport {
namespace {

constexpr size_t kOffPaletteKept = 5;

}  // namespace

TheaterColours::TheaterColours(std::span<const uint8_t, kTheaterPaletteBytes> palette) {
    for (size_t i = 0; i < 256; ++i) {
        colours_[i] = uint32_t{palette[4 * i]} << 16 | uint32_t{palette[4 * i + 1]} << 8 | palette[4 * i + 2];
        lab_[i] = LabOf(colours_[i]);
        lowest_.emplace_back(colours_[i], static_cast<uint8_t>(i));
    }
    // Sorted by colour, then index: the first of a colour is its lowest index.
    std::sort(lowest_.begin(), lowest_.end());
    lowest_.erase(std::unique(lowest_.begin(), lowest_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                  lowest_.end());
}

int TheaterColours::LowestIndexOf(uint32_t colour) const {
    const auto found = std::lower_bound(lowest_.begin(), lowest_.end(), std::pair<uint32_t, uint8_t>{colour, 0});
    return found != lowest_.end() && found->first == colour ? found->second : -1;
}

uint8_t TheaterColours::Nearest(uint32_t colour, double& difference) const {
    const Lab lab = LabOf(colour);
    double best = std::numeric_limits<double>::max();
    uint8_t bestIndex = 0;
    for (const auto& [paletteColour, index] : lowest_) {
        const double d = DeltaE76Squared(lab, lab_[index]);
        if (d < best || (d == best && index < bestIndex)) {
            best = d;
            bestIndex = index;
        }
    }
    difference = std::sqrt(best);
    return bestIndex;
}

PaletteMapping MapToPalette(const RgbImage& image, const TheaterColours& colours, bool nearest) {
    PaletteMapping mapping;
    const size_t count = image.colours.size();
    mapping.pixels.resize(count);
    // An image holds few colours next to its pixels: each is looked up once.
    std::unordered_map<uint32_t, int> known;
    uint32_t lastColour = 0;
    int lastMapped = -2;
    for (size_t i = 0; i < count; ++i) {
        if (!image.transparent.empty() && image.transparent[i] != 0) {
            mapping.pixels[i] = kKeepPost;
            ++mapping.transparentPixels;
            continue;
        }
        const uint32_t colour = image.colours[i];
        int mapped = lastMapped;
        if (colour != lastColour || lastMapped == -2) {
            const auto [entry, added] = known.try_emplace(colour, -1);
            if (added) {
                entry->second = colours.LowestIndexOf(colour);
                if (entry->second < 0 && nearest) {
                    double difference = 0;
                    entry->second = colours.Nearest(colour, difference);
                    mapping.largestDifference = std::max(mapping.largestDifference, difference);
                    // (counted as moved below, through the colour's absence)
                    entry->second |= 0x10000;
                }
            }
            mapped = entry->second;
            lastColour = colour;
            lastMapped = mapped;
        }
        if (mapped < 0 || (mapped & 0x10000) != 0) {
            ++mapping.offPalettePixels;
            if (mapped < 0 && mapping.firstOffPalette.size() < kOffPaletteKept) {
                const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(image.width));
                const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(image.width));
                mapping.firstOffPalette.push_back({x, y, colour});
            }
        }
        mapping.pixels[i] = mapped < 0 ? 0 : static_cast<uint16_t>(mapped & 0xFF);
    }
    mapping.distinctColours = known.size();
    return mapping;
}

int32_t RgbDistanceSquared(uint32_t a, uint32_t b) {
    int32_t sum = 0;
    for (int shift : {16, 8, 0}) {
        const int32_t d = static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

PaletteRemap RemapPalette(const TheaterColours& from, const TheaterColours& to, int candidates) {
    candidates = std::clamp(candidates, 1, 256);
    PaletteRemap remap;
    for (int i = 0; i < 256; ++i) {
        const uint32_t colour = from.ColourOf(static_cast<uint8_t>(i));
        if (i < candidates && to.ColourOf(static_cast<uint8_t>(i)) == colour) {
            remap.index[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
            continue;
        }
        remap.identity = false;
        int32_t best = std::numeric_limits<int32_t>::max();
        for (int k = 0; k < candidates; ++k) {
            const int32_t d = RgbDistanceSquared(colour, to.ColourOf(static_cast<uint8_t>(k)));
            if (d < best) {  // strictly nearer: equals keep the lower index
                best = d;
                remap.index[static_cast<size_t>(i)] = static_cast<uint8_t>(k);
            }
        }
        remap.distanceSquared[static_cast<size_t>(i)] = best;
    }
    return remap;
}

std::string ColourName(uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", colour & 0xFFFFFFu);
    return text;
}

}  // namespace kestrel::landport
