// Rasters for landport's tests, written by GDAL at test time, and the
// theater most of them work on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gdal.h>

#include "landport/theater_location.h"

namespace kestrel::landport::testing {

// The sample theater of the elevation tests: 8 segments, level 0 of 512
// posts; where it has a record, in UTM zone 10N with its south-west corner
// at kOriginX, kOriginY, at the simulator's post spacing.
inline constexpr int kSegments = 8;
inline constexpr int32_t kPosts = 512;  // level 0 of an 8-segment theater
inline constexpr double kSpacing = kLevelZeroPostSpacingFeet * kMetresPerFoot;  // metres
inline constexpr double kOriginX = 480000, kOriginY = 4080000;

// The files of a sample theater an elevation import rewrites.
inline constexpr const char* kTheaterFiles[] = {"Theater.L0", "Theater.L1", "Theater.L2", "Theater.L3", "Theater.L4",
                                                "Theater.L5", "Theater.O0", "Theater.O1", "Theater.O2", "Theater.O3",
                                                "Theater.O4", "Theater.O5", "THEATER.MEA", "Theater.map"};

// Writes that record (EPSG:32610, kPosts posts) as the terrain folder's
// Theater.geo.
void WriteUtmRecord(const std::string& terrain);

struct RasterFixture {
    std::string driver = "GTiff";
    GDALDataType type = GDT_Float32;
    int width = 0;
    int height = 0;
    // Row 0 north; empty: no geotransform.
    std::vector<double> geotransform;
    std::string crs;       // "" for none
    std::string unitType;  // "" for none
    bool hasNoData = false;
    double noData = 0;
    std::vector<double> values;  // width x height, north row first
    std::vector<std::string> creationOptions;
};

// Writes the fixture (through a MEM dataset and CreateCopy, so that every
// driver can take it); false when GDAL refuses.
bool WriteRaster(const std::string& path, const RasterFixture& fixture);

}  // namespace kestrel::landport::testing
