#include "vistaro/core/height_grid.h"

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "vistaro/core/little_endian.h"

namespace kestrel::vistaro {

int32_t GridSideForSampleCount(int32_t sampleCount) {
    if (sampleCount < 4) return 0;
    return static_cast<int32_t>(std::sqrt(static_cast<float>(sampleCount)));
}

int ParseHeightGrid(std::span<const uint8_t> bytes, HeightGrid& grid) {
    if (bytes.size() < kHeightGridHeaderSize) return kHeightGridMissingHeader;
    const int32_t sampleCount = static_cast<int32_t>(LoadLittleEndian32(bytes.data()));
    const float postSpacing = std::bit_cast<float>(LoadLittleEndian32(bytes.data() + 4));

    const int32_t side = GridSideForSampleCount(sampleCount);
    if (side < 2) return kHeightGridBadSampleCount;
    // Zero, infinite or NaN spacing gives NaN normals and positions.
    if (postSpacing == 0.0f || !std::isfinite(postSpacing)) return kHeightGridBadSpacing;

    const uint64_t samples = static_cast<uint64_t>(side) * static_cast<uint64_t>(side);
    if (samples > std::numeric_limits<size_t>::max() / 2) return kHeightGridTooLarge;
    const size_t sampleBytes = static_cast<size_t>(samples) * 2;
    if (bytes.size() - kHeightGridHeaderSize < sampleBytes) return kHeightGridMissingSamples;

    std::vector<int16_t> elevations;
    try {
        elevations.resize(static_cast<size_t>(samples));
    } catch (const std::bad_alloc&) {
        return kHeightGridOutOfMemory;
    } catch (const std::length_error&) {
        return kHeightGridTooLarge;
    }
    const uint8_t* cursor = bytes.data() + kHeightGridHeaderSize;
    for (int16_t& elevation : elevations) {
        elevation = static_cast<int16_t>(LoadLittleEndian16(cursor));
        cursor += 2;
    }

    grid.gridSide = side;
    grid.postSpacing = postSpacing;
    grid.elevations = std::move(elevations);
    return kHeightGridOk;
}

int ReadHeightGridFile(const std::string& path, HeightGrid& grid) {
    std::vector<uint8_t> bytes;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return kHeightGridCannotOpen;
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < 0) return kHeightGridCannotOpen;
        in.seekg(0, std::ios::beg);
        bytes.resize(static_cast<size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A short read leaves the tail unread: parse only what arrived.
        bytes.resize(static_cast<size_t>(in.gcount()));
    } catch (const std::bad_alloc&) {
        return kHeightGridOutOfMemory;
    } catch (const std::length_error&) {
        return kHeightGridTooLarge;
    }
    return ParseHeightGrid(bytes, grid);
}

std::string DescribeHeightGridResult(int result) {
    switch (result) {
        case kHeightGridOk: return "loaded";
        case kHeightGridCannotOpen: return "cannot be opened for reading";
        case kHeightGridMissingHeader: return "ends before its 8-byte header";
        case kHeightGridBadSampleCount: return "has a sample count below 4 (grid side below 2)";
        case kHeightGridMissingSamples: return "ends before its n x n elevation samples";
        case kHeightGridTooLarge: return "describes a grid too large to address";
        case kHeightGridOutOfMemory: return "needs more memory than is available";
        case kHeightGridBadSpacing: return "has a post spacing that is zero, infinite or not a number";
        default: return "was refused";
    }
}

std::string TerrainFileNotValidMessage(const std::string& path) {
    return "The Terrain file (" + path + ") is not valid.";
}

}  // namespace kestrel::vistaro
