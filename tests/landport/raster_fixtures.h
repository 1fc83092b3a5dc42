// Rasters for landport's tests, written by GDAL at test time.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <gdal.h>

namespace kestrel::landport::testing {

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
