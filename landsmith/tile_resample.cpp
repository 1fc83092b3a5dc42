/*
 * Resizes 8-bit images with a box filter, averaging colours in linear light and alpha as stored.
 * BuildBoxKernel lists the weighted source pixels for each target column and row; one pass then
 * filters along the rows into a float buffer, and a second filters down the columns and converts
 * to bytes. Keeping floats in between means values are cut to 8 bits only once. Kernels and buffer
 * live in the workspace and are rebuilt by each call, so two calls must not share one at the same
 * time.
 */
#include "landsmith/tile_resample.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <new>

namespace kestrel::landsmith {
namespace {

// Averaging stored bytes would darken edges: half black and half white is 0.5 in linear light,
// which returns as byte 186, not 127.
constexpr float kGamma = 2.2f;
constexpr float kFilterWidth = 0.5f;

// 8-bit value to float, and for colour channels on to linear light.  Only 256
// inputs exist, so the tables hold the exact results.
struct ChannelTables {
    std::array<float, 256> linear;
    std::array<float, 256> plain;
    ChannelTables() {
        for (int v = 0; v < 256; ++v) {
            plain[v] = static_cast<float>(v) / 255.0f;
            linear[v] = std::pow(plain[v], kGamma);
        }
    }
};

const ChannelTables& Tables() {
    // Built on first use; the language makes this initialization happen once even when several
    // threads arrive together.
    static const ChannelTables tables;
    return tables;
}

// Reflects about the edge pixel without repeating it: for length 4, -1 becomes 1 and 4 becomes 2.
// The loop serves positions more than one reflection away. Length 1 must leave early, since 1
// would map to itself without end.
int32_t Mirror(int32_t x, int32_t length) {
    if (length == 1) return 0;
    x = std::abs(x);
    while (x >= length) x = std::abs(2 * length - x - 2);
    return x;
}

uint8_t ColourToByte(float f) {
    // The cast cuts the fraction instead of rounding, and the clamp keeps the result within a
    // byte.
    const int v = static_cast<int>(255.0f * std::pow(f, 1.0f / kGamma));
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

uint8_t AlphaToByte(float f) {
    const int v = static_cast<int>(255.0f * f);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

// firstTap gets targetLength + 1 entries: the taps of target i run from firstTap[i] up to, but not
// including, firstTap[i + 1].
void BuildBoxKernel(int32_t sourceLength, int32_t targetLength, ResampleKernel& kernel) {
    float scale = static_cast<float>(targetLength) / static_cast<float>(sourceLength);
    const float iscale = 1.0f / scale;
    int samples = 32;
    if (scale > 1) {
        // Enlarging: one point sample per tap.
        samples = 1;
        // iscale was taken before this, so centres still step by the true ratio, while the box
        // test now measures source pixels. Going from 2 to 4 picks sources 0, 0, 1, 1.
        scale = 1;
    }
    const float width = kFilterWidth * iscale;
    // One tap more than the box spans, because the box may start inside a pixel: 3 to 2 gives
    // width 0.75 and a window of 2 + 1 = 3.
    const int32_t window = static_cast<int32_t>(std::ceil(width * 2)) + 1;
    const float isamples = 1.0f / static_cast<float>(samples);

    kernel.firstTap.assign(1, 0);
    kernel.source.clear();
    kernel.weight.clear();
    std::vector<float> raw(static_cast<size_t>(window));
    for (int32_t i = 0; i < targetLength; ++i) {
        const float center = (0.5f + static_cast<float>(i)) * iscale;
        const int32_t left = static_cast<int32_t>(std::floor(center - width));
        float total = 0.0f;
        for (int32_t j = 0; j < window; ++j) {
            const float x = static_cast<float>(left + j) - center;
            float sum = 0.0f;
            for (int s = 0; s < samples; ++s) {
                // Midpoints measure how much of a pixel the box covers. From 3 to 2, target 0 has
                // centre 0.75: all 32 samples of pixel 0 count and 16 of pixel 1, giving 1 and
                // 0.5, then weights 2/3 and 1/3.
                const float p = (x + (static_cast<float>(s) + 0.5f) * isamples) * scale;
                if (std::fabs(p) <= kFilterWidth) sum += 1.0f;
            }
            raw[j] = sum * isamples;
            total += raw[j];
        }
        // A zero-weight tap adds +0 to a non-negative sum: leaving it out
        // changes no result.
        for (int32_t j = 0; j < window; ++j) {
            if (raw[j] == 0.0f) continue;
            kernel.source.push_back(Mirror(left + j, sourceLength));
            // Dividing by the total makes the weights add up to 1, so an even area keeps its
            // brightness.
            kernel.weight.push_back(raw[j] / total);
        }
        kernel.firstTap.push_back(static_cast<int32_t>(kernel.source.size()));
    }
}

bool ResampleLinearLight(std::span<const uint8_t> source, int32_t width, int32_t height, int32_t targetWidth,
                         int32_t targetHeight, std::vector<uint8_t>& target, ResampleWorkspace& workspace) {
    // Cleared first so that a refusal leaves it empty; source must therefore not lie in target's
    // storage.
    target.clear();
    const auto inRange = [](int32_t edge) { return edge >= 1 && edge <= kResampleMaxEdge; };
    // Tested before the kernels are built, where a length of 0 would end in a division by zero.
    if (!inRange(width) || !inRange(height) || !inRange(targetWidth) || !inRange(targetHeight)) return false;
    const size_t sw = static_cast<size_t>(width);
    const size_t sh = static_cast<size_t>(height);
    const size_t tw = static_cast<size_t>(targetWidth);
    const size_t th = static_cast<size_t>(targetHeight);
    // Extra bytes after the last pixel are accepted and ignored.
    if (source.size() < sw * sh * 4) return false;

    try {
        BuildBoxKernel(width, targetWidth, workspace.columns);
        BuildBoxKernel(height, targetHeight, workspace.rows);
        // Target width by source height, since only the columns have been filtered when it is
        // filled.
        workspace.horizontal.resize(tw * sh * 4);
        target.resize(tw * th * 4);
    } catch (const std::bad_alloc&) {
        target.clear();
        return false;
    }
    const ChannelTables& tables = Tables();

    // Along the rows, straight from the 8-bit pixels.
    const ResampleKernel& columns = workspace.columns;
    for (size_t y = 0; y < sh; ++y) {
        const uint8_t* row = source.data() + y * sw * 4;
        float* out = workspace.horizontal.data() + y * tw * 4;
        for (size_t i = 0; i < tw; ++i, out += 4) {
            float b = 0.0f, g = 0.0f, r = 0.0f, a = 0.0f;
            for (int32_t t = columns.firstTap[i]; t < columns.firstTap[i + 1]; ++t) {
                const uint8_t* px = row + static_cast<size_t>(columns.source[t]) * 4;
                const float w = columns.weight[t];
                // Colours are not weighted by alpha, so a transparent pixel's colour counts in
                // full.
                b += w * tables.linear[px[0]];
                g += w * tables.linear[px[1]];
                r += w * tables.linear[px[2]];
                a += w * tables.plain[px[3]];
            }
            out[0] = b;
            out[1] = g;
            out[2] = r;
            out[3] = a;
        }
    }

    // Then along the columns, and back to 8 bits.
    const ResampleKernel& rows = workspace.rows;
    for (size_t j = 0; j < th; ++j) {
        uint8_t* out = target.data() + j * tw * 4;
        for (size_t x = 0; x < tw; ++x, out += 4) {
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int32_t t = rows.firstTap[j]; t < rows.firstTap[j + 1]; ++t) {
                // The tap names a source row, and each row of the buffer is already tw pixels
                // wide.
                const float* px = workspace.horizontal.data() + (static_cast<size_t>(rows.source[t]) * tw + x) * 4;
                const float w = rows.weight[t];
                for (int c = 0; c < 4; ++c) sum[c] += w * px[c];
            }
            out[0] = ColourToByte(sum[0]);
            out[1] = ColourToByte(sum[1]);
            out[2] = ColourToByte(sum[2]);
            out[3] = AlphaToByte(sum[3]);
        }
    }
    return true;
}

}  // namespace kestrel::landsmith
