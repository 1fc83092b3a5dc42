/*
 * Turns a height-grid file into a HeightGrid and back, and words the outcome for people.
 * ReadHeightGridFile reads the header first to learn how many bytes the grid needs, then hands
 * those bytes to ParseHeightGrid, which makes its own checks and so also works on bytes that never
 * were a file. Both take the side from GridSideForSampleCount and so agree on the size. The
 * caller's grid is written only after the checks and the allocation have succeeded; a refused file
 * leaves its old contents in place.
 */
#include "vistaro/core/height_grid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "formats/byte_order.h"
#include "os/read_only_file.h"

namespace kestrel::vistaro {

int32_t GridSideForSampleCount(int32_t sampleCount) {
    if (sampleCount < 4) return 0;
    // A count of 10 gives side 3, and the tenth sample goes unused. Above 2^24 the conversion to
    // float rounds: 24999999 becomes 25000000, so the side is 5000 and one sample more than the
    // count is required. An integer root would give 4999 and read the rows at a different width.
    return static_cast<int32_t>(std::sqrt(static_cast<float>(sampleCount)));
}

int ParseHeightGrid(std::span<const uint8_t> bytes, HeightGrid& grid) {
    if (bytes.size() < kHeightGridHeaderSize) return kHeightGridMissingHeader;
    const int32_t sampleCount = static_cast<int32_t>(LoadLE32(bytes.data()));
    const float postSpacing = std::bit_cast<float>(LoadLE32(bytes.data() + 4));

    const int32_t side = GridSideForSampleCount(sampleCount);
    if (side < 2) return kHeightGridBadSampleCount;
    // Zero, infinite or NaN spacing gives NaN normals and positions.
    if (postSpacing == 0.0f || !std::isfinite(postSpacing)) return kHeightGridBadSpacing;

    const uint64_t samples = static_cast<uint64_t>(side) * static_cast<uint64_t>(side);
    // Comparing with half the limit tests the doubling below before it is done, so sampleBytes
    // cannot wrap.
    if (samples > std::numeric_limits<size_t>::max() / 2) return kHeightGridTooLarge;
    const size_t sampleBytes = static_cast<size_t>(samples) * 2;
    // The header size is subtracted from the file size, which cannot underflow after the first
    // check, rather than added to sampleBytes, which could overflow a 32-bit size_t.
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
        elevation = static_cast<int16_t>(LoadLE16(cursor));
        cursor += 2;
    }

    // No step from here on can fail, so the three fields change together and the side always
    // matches the array.
    grid.gridSide = side;
    grid.postSpacing = postSpacing;
    grid.elevations = std::move(elevations);
    return kHeightGridOk;
}

int ReadHeightGridFile(const std::string& path, HeightGrid& grid) {
    // Only a regular file: a pipe would block the reader, a device such as
    // /dev/zero never ends, and a folder reports a meaningless size.
    ReadOnlyFile file;
    if (!file.Open(path))
        return file.Error() == kFileNotRegular || file.Error() == EISDIR ? kHeightGridNotRegularFile
                                                                         : kHeightGridCannotOpen;
    // The header and the samples it calls for, no more: the rest of the file
    // is ignored anyway, so a large file costs no more than its grid.
    const auto size = static_cast<uint64_t>(file.Size());
    std::array<uint8_t, kHeightGridHeaderSize> header{};
    const size_t headerBytes = static_cast<size_t>(std::min<uint64_t>(size, header.size()));
    if (!file.ReadAt(0, std::span(header.data(), headerBytes))) return kHeightGridCannotOpen;
    // Stays at the bytes present when the header is short or its count is unusable, so that
    // ParseHeightGrid gives the exact reason. With a count of 10 the side is 3 and 8 + 9 x 2 = 26
    // bytes are wanted; a shorter file is read to its end and then refused for missing samples.
    uint64_t wanted = headerBytes;
    if (headerBytes == header.size()) {
        const auto count = static_cast<int32_t>(LoadLE32(header.data()));
        const auto side = static_cast<uint64_t>(GridSideForSampleCount(count));
        if (side >= 2) wanted = std::min<uint64_t>(size, kHeightGridHeaderSize + side * side * 2);
    }
    if (wanted > std::numeric_limits<size_t>::max()) return kHeightGridTooLarge;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(wanted));
    } catch (const std::bad_alloc&) {
        return kHeightGridOutOfMemory;
    } catch (const std::length_error&) {
        return kHeightGridTooLarge;
    }
    // Starts at 0 again because ParseHeightGrid expects the header in front of the samples.
    if (!file.ReadAt(0, bytes)) return kHeightGridCannotOpen;
    return ParseHeightGrid(bytes, grid);
}

// Checks neither argument. The result reads back whole only if the number of elevations is a
// square of at least 4 and the spacing is finite and not zero: 10 elevations are all written, but
// come back as a 3 x 3 grid.
std::vector<uint8_t> EncodeHeightGrid(float postSpacing, std::span<const int16_t> elevations) {
    std::vector<uint8_t> bytes;
    bytes.reserve(kHeightGridHeaderSize + 2 * elevations.size());
    AppendLE32(bytes, static_cast<uint32_t>(elevations.size()));
    AppendLE32(bytes, std::bit_cast<uint32_t>(postSpacing));
    for (const int16_t elevation : elevations) AppendLE16(bytes, static_cast<uint16_t>(elevation));
    return bytes;
}

// Each text is a predicate, meant to follow a subject such as the file's path. A value outside the
// enum still gets a usable phrase.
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
        case kHeightGridNotRegularFile: return "is not a regular file (a folder, pipe or device)";
        default: return "was refused";
    }
}

std::string TerrainFileNotValidMessage(const std::string& path) {
    return "The Terrain file (" + path + ") is not valid.";
}

}  // namespace kestrel::vistaro
