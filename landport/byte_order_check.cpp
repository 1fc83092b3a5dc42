#include "landport/byte_order_check.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace kestrel::landport {
namespace {

uint16_t Swap(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }

// Signedness matters around zero: from 0xFFFF to 0 is a step of 1 when signed, 65535 when not.
double Value(uint16_t bits, bool isSigned) {
    return isSigned ? static_cast<double>(static_cast<int16_t>(bits)) : static_cast<double>(bits);
}

}  // namespace

Roughness MeasureRoughness(std::span<const uint16_t> values, int32_t width, bool isSigned) {
    Roughness roughness;
    if (width < 2) return roughness;
    double own = 0, swapped = 0;
    int64_t steps = 0;
    // Only whole rows count, and no step runs from one row into the next.
    for (size_t start = 0; start + static_cast<size_t>(width) <= values.size(); start += static_cast<size_t>(width)) {
        for (int32_t column = 1; column < width; ++column) {
            const uint16_t a = values[start + column - 1], b = values[start + column];
            own += std::abs(Value(b, isSigned) - Value(a, isSigned));
            swapped += std::abs(Value(Swap(b), isSigned) - Value(Swap(a), isSigned));
            ++steps;
        }
    }
    if (steps == 0) return roughness;
    roughness.asRead = own / static_cast<double>(steps);
    roughness.swapped = swapped / static_cast<double>(steps);
    return roughness;
}

// The comparison is strict, so a flat grid, with both means 0, is not reported as swapped.
bool LooksByteSwapped(const Roughness& roughness) {
    return roughness.swapped * kSwappedSmoothnessFactor < roughness.asRead;
}

bool IsRawSixteenBitGrid(GDALDatasetH source) {
    if (GDALGetRasterCount(source) < 1) return false;
    const GDALDataType type = GDALGetRasterDataType(GDALGetRasterBand(source, 1));
    if (type != GDT_Int16 && type != GDT_UInt16) return false;
    const GDALDriverH driver = GDALGetDatasetDriver(source);
    const std::string name = driver != nullptr ? GDALGetDriverShortName(driver) : "";
    for (const char* raw : {"ENVI", "EHdr", "VRT", "GenBin", "PAux", "MFF", "ISCE", "ROI_PAC", "BT", "LAN"}) {
        if (name == raw) return true;
    }
    return false;
}

bool MeasureSourceRoughness(GDALDatasetH source, Roughness& roughness) {
    const GDALRasterBandH band = GDALGetRasterBand(source, 1);
    const int fullWidth = GDALGetRasterXSize(source), height = GDALGetRasterYSize(source);
    // The middle of a row wider than kMostMeasuredColumns: enough steps to
    // judge by, and a bounded read however wide the grid claims to be.
    const int width = std::min(fullWidth, kMostMeasuredColumns);
    const int firstColumn = (fullWidth - width) / 2;
    const bool isSigned = GDALGetRasterDataType(band) == GDT_Int16;
    const int rows = std::min(height, 256);
    std::vector<uint16_t> values(static_cast<size_t>(rows) * static_cast<size_t>(width));
    for (int i = 0; i < rows; ++i) {
        const int row = static_cast<int>(static_cast<int64_t>(i) * height / rows);
        // Read as stored (no conversion): the bits are what is judged.
        if (GDALRasterIO(band, GF_Read, firstColumn, row, width, 1, values.data() + static_cast<size_t>(i) * width, width, 1,
                         isSigned ? GDT_Int16 : GDT_UInt16, 0, 0) != CE_None) {
            return false;
        }
    }
    roughness = MeasureRoughness(values, width, isSigned);
    return true;
}

}  // namespace kestrel::landport
