#include "landport/gdal_library.h"

#include <mutex>
#include <utility>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>

#include "landport/program_folder.h"

namespace kestrel::landport {
void StartGdal() {
    static std::once_flag started;
    std::call_once(started, [] {
        // GDAL keeps the last error itself; landport says it in its own
        // messages, which name the file.
        CPLSetErrorHandler(CPLQuietErrorHandler);
        if (const std::string folder = BundledProjFolder(); !folder.empty()) {
            const char* const paths[] = {folder.c_str(), nullptr};
            OSRSetPROJSearchPaths(paths);
        }
        GDALAllRegister();
        // GDAL's block cache takes 5 % of the memory by default, and a
        // request to a server that never answers waits for ever: both are
        // bounded, unless the user set them.
        if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr) GDALSetCacheMax64(kGdalCacheBytes);
        for (const auto& [name, seconds] : {std::pair{"GDAL_HTTP_CONNECTTIMEOUT", "20"},
                                            std::pair{"GDAL_HTTP_TIMEOUT", "60"}}) {
            if (CPLGetConfigOption(name, nullptr) == nullptr) CPLSetConfigOption(name, seconds);
        }
    });
}

std::string LastGdalError() {
    // Warnings (a missing optional sidecar, a rounding note) are not errors
    // of the run; only failures are reported.
    if (CPLGetLastErrorType() < CE_Failure) return {};
    return CPLGetLastErrorMsg();
}
void ClearGdalError() { CPLErrorReset(); }

Dataset OpenRaster(const std::string& path) {
    ClearGdalError();
    return Dataset(GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr));
}

SpatialReference SpatialReferenceFromUser(const std::string& text) {
    ClearGdalError();
    SpatialReference reference(OSRNewSpatialReference(nullptr));
    if (OSRSetFromUserInput(reference.get(), text.c_str()) != OGRERR_NONE) return {};
    // Otherwise GDAL 3 follows the authority's axis order, which for EPSG:4326 puts latitude first
    // and would swap x and y.
    OSRSetAxisMappingStrategy(reference.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return reference;
}

SpatialReference SpatialReferenceOf(GDALDatasetH dataset) {
    const OGRSpatialReferenceH own = GDALGetSpatialRef(dataset);
    if (own == nullptr) return {};
    // GDALGetSpatialRef lends a handle the dataset owns; the copy can be released on its own and
    // outlive the dataset.
    return CloneReference(own);
}

SpatialReference CloneReference(OGRSpatialReferenceH reference) {
    SpatialReference copy(OSRClone(reference));
    if (copy) OSRSetAxisMappingStrategy(copy.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return copy;
}

std::string WktOf(OGRSpatialReferenceH reference) {
    char* text = nullptr;
    const char* const options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
    // GDAL allocates text, so it goes back through CPLFree on both paths; CPLFree accepts null.
    if (OSRExportToWktEx(reference, &text, options) != OGRERR_NONE || text == nullptr) {
        CPLFree(text);
        return {};
    }
    std::string wkt(text);
    CPLFree(text);
    return wkt;
}

std::string NameOf(OGRSpatialReferenceH reference) {
    const char* name = OSRGetName(reference);
    return name != nullptr ? name : "unnamed";
}

std::string LinearUnitName(OGRSpatialReferenceH reference) {
    char* name = nullptr;
    OSRGetLinearUnits(reference, &name);
    return name != nullptr ? name : "units";
}

}  // namespace kestrel::landport
