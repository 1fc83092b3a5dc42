#include "landport/gdal_library.h"

#include <mutex>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>

#include "landport/program_folder.h"

namespace kestrel::landport {
namespace {

thread_local std::string g_lastError;

void KeepError(CPLErr level, CPLErrorNum, const char* message) {
    // Warnings (a missing optional sidecar, a rounding note) are not errors
    // of the run; only failures are reported.
    if (level >= CE_Failure) g_lastError = message != nullptr ? message : "";
}

}  // namespace

void StartGdal() {
    static std::once_flag started;
    std::call_once(started, [] {
        CPLSetErrorHandler(KeepError);
        if (const std::string folder = BundledProjFolder(); !folder.empty()) {
            const char* const paths[] = {folder.c_str(), nullptr};
            OSRSetPROJSearchPaths(paths);
        }
        GDALAllRegister();
    });
}

std::string LastGdalError() { return g_lastError; }
void ClearGdalError() { g_lastError.clear(); }

Dataset OpenRaster(const std::string& path) {
    ClearGdalError();
    return Dataset(GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
}

SpatialReference SpatialReferenceFromUser(const std::string& text) {
    ClearGdalError();
    SpatialReference reference(OSRNewSpatialReference(nullptr));
    if (OSRSetFromUserInput(reference.get(), text.c_str()) != OGRERR_NONE) return {};
    OSRSetAxisMappingStrategy(reference.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return reference;
}

SpatialReference SpatialReferenceOf(GDALDatasetH dataset) {
    const OGRSpatialReferenceH own = GDALGetSpatialRef(dataset);
    if (own == nullptr) return {};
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

}  // namespace kestrel::landport
