// GDAL as landport uses it: set up once per process (drivers, PROJ's
// database beside the program on Windows, errors kept instead of printed),
// datasets and spatial references that close themselves, and the text of
// the last error GDAL raised, for messages that name the file and the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gdal.h>
#include <ogr_srs_api.h>

namespace kestrel::landport {

// Registers GDAL's drivers and points PROJ at its database (on Windows the
// folder "proj" beside the program; on Linux the one the system installed).
// GDAL prints no errors of its own: landport reports LastGdalError().  Its
// block cache is kGdalCacheBytes and a network request gives up after a
// minute (opening a remote file takes two or three), unless GDAL_CACHEMAX or
// GDAL_HTTP_TIMEOUT say otherwise.  Safe
// to call more than once.
inline constexpr int64_t kGdalCacheBytes = int64_t{256} << 20;
void StartGdal();

// The message of the last error GDAL raised on this thread, "" when none;
// ClearGdalError() forgets it.
std::string LastGdalError();
void ClearGdalError();

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetCloser>;

struct SpatialReferenceRelease {
    void operator()(OGRSpatialReferenceH reference) const { OSRDestroySpatialReference(reference); }
};
using SpatialReference = std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, SpatialReferenceRelease>;

// Opens path read-only as a raster; empty with LastGdalError() set when GDAL
// cannot read it.
Dataset OpenRaster(const std::string& path);

// The spatial reference a user named (EPSG:32610, WKT, a PROJ string, a
// file GDAL reads one from), in traditional GIS axis order (x east, y
// north); empty when GDAL does not know it.
SpatialReference SpatialReferenceFromUser(const std::string& text);
// The dataset's spatial reference, empty when it has none.
SpatialReference SpatialReferenceOf(GDALDatasetH dataset);
SpatialReference CloneReference(OGRSpatialReferenceH reference);

// The reference as one line of WKT2, and its short name ("WGS 84 / UTM zone
// 10N").
std::string WktOf(OGRSpatialReferenceH reference);
std::string NameOf(OGRSpatialReferenceH reference);
// The name of a projected CRS's linear unit ("metre", "US survey foot"),
// "units" when it has none.
std::string LinearUnitName(OGRSpatialReferenceH reference);

}  // namespace kestrel::landport
