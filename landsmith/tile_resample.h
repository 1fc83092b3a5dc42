// Resampling of 32-bit pixel images in linear light with a box filter.
//
// The arithmetic is that of NVIDIA Texture Tools' float-image resize: 8-bit
// channels to floats, red, green and blue to linear light with gamma 2.2, a
// polyphase box filter of width 0.5 with mirrored edges, applied first along
// the rows and then along the columns, and the gamma-correcting conversion
// back to 8 bits (truncating).  Shrinking reproduces the library byte for
// byte; enlarging follows its single-sample kernel.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrel::landsmith {

// One axis of the filter: for every output sample, its source samples (edges
// already mirrored) and their weights, zero-weight taps left out.
struct ResampleKernel {
    std::vector<int32_t> firstTap;  // output count + 1 entries
    std::vector<int32_t> source;
    std::vector<float> weight;
};

// Buffers kept between calls, so that many images resample without fresh
// allocations.
struct ResampleWorkspace {
    ResampleKernel columns;
    ResampleKernel rows;
    std::vector<float> horizontal;  // dstWidth x srcHeight, four channels
};

// The largest edge a resample accepts, source or target.
inline constexpr int32_t kResampleMaxEdge = 16384;

void BuildBoxKernel(int32_t sourceLength, int32_t targetLength, ResampleKernel& kernel);

// Resamples source (width x height pixels, blue, green, red, alpha) to
// targetWidth x targetHeight into target.  Returns false, leaving target
// empty, when a size is outside 1..kResampleMaxEdge, the source is too short,
// or memory runs out.
bool ResampleLinearLight(std::span<const uint8_t> source, int32_t width, int32_t height, int32_t targetWidth,
                         int32_t targetHeight, std::vector<uint8_t>& target, ResampleWorkspace& workspace);

}  // namespace kestrel::landsmith
