// A raster written by a GDAL driver without ever leaving a half-written
// OUTPUT: the driver writes into a fresh folder beside OUTPUT (the same file
// system), under OUTPUT's own name so that its sidecars (.aux.xml, .prj) get
// their final names, and the complete set of files replaces the old one
// together (export_files.h).
#pragma once

#include <string>
#include <vector>

#include <gdal.h>

#include "landport/export_files.h"

namespace kestrel::landport {

struct RasterOutputRequest {
    GDALDriverH driver = nullptr;
    std::vector<std::string> creationOptions;  // "KEY=VALUE"
    // Files beside OUTPUT that belong to an earlier raster of that name
    // (a .prj, an .aux.xml) and would describe the new one wrongly when the
    // driver writes none this time: removed together with the move.
    std::vector<std::string> staleSidecars;
    bool flushToDisk = true;
    GDALProgressFunc progress = nullptr;
    void* progressData = nullptr;
    // Receives what stopped exports left beside OUTPUT and what was done
    // with it.
    std::vector<ClearedExport>* cleared = nullptr;
};

// Copies source into output with the driver.  False with why when it
// cannot: output and every file beside it are then as they were.
bool WriteRasterSafely(GDALDatasetH source, const std::string& output, const RasterOutputRequest& request,
                       std::string& why);

}  // namespace kestrel::landport
