#include "landport/raster_fixtures.h"

#include <ogr_srs_api.h>

#include "landport/gdal_library.h"
#include "core/open_theater.h"
#include "support/test_support.h"

namespace kestrel::landport::testing {

bool WriteRaster(const std::string& path, const RasterFixture& fixture) {
    StartGdal();
    Dataset memory(GDALCreate(GDALGetDriverByName("MEM"), "", fixture.width, fixture.height, 1, fixture.type, nullptr));
    if (!memory) return false;
    // Any size other than 6 leaves the raster without a geotransform.
    if (fixture.geotransform.size() == 6) {
        std::vector<double> transform = fixture.geotransform;
        GDALSetGeoTransform(memory.get(), transform.data());
    }
    if (!fixture.crs.empty()) {
        SpatialReference crs = SpatialReferenceFromUser(fixture.crs);
        if (!crs) return false;
        GDALSetSpatialRef(memory.get(), crs.get());
    }
    const GDALRasterBandH band = GDALGetRasterBand(memory.get(), 1);
    if (!fixture.unitType.empty()) GDALSetRasterUnitType(band, fixture.unitType.c_str());
    if (fixture.hasNoData) GDALSetRasterNoDataValue(band, fixture.noData);
    // Must hold width * height values, as GDAL reads that many and converts them to the fixture's
    // type.
    std::vector<double> values = fixture.values;
    if (GDALRasterIO(band, GF_Write, 0, 0, fixture.width, fixture.height, values.data(), fixture.width, fixture.height,
                     GDT_Float64, 0, 0) != CE_None) {
        return false;
    }
    std::vector<char*> options;
    std::vector<std::string> texts = fixture.creationOptions;
    // By reference, because the pointers must stay valid until the copy below.
    for (std::string& text : texts) options.push_back(text.data());
    options.push_back(nullptr);
    Dataset written(GDALCreateCopy(GDALGetDriverByName(fixture.driver.c_str()), path.c_str(), memory.get(), FALSE,
                                   options.data(), nullptr, nullptr));
    return written != nullptr;
}

void WriteUtmRecord(const std::string& terrain) {
    GeoreferenceRecord record;
    record.crsWkt = WktOf(SpatialReferenceFromUser("EPSG:32610").get());
    record.originX = kOriginX;
    record.originY = kOriginY;
    record.spacing = kSpacing;
    record.posts = kPosts;
    const std::string text = FormatGeoreference(record);
    kestrel::testing::WriteBytes(GeoreferencePath(terrain), {text.begin(), text.end()});
}

}  // namespace kestrel::landport::testing
