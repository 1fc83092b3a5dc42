#include "landport/raster_output.h"

#include <memory>

#include <cpl_string.h>
#include <cpl_vsi.h>

#include "core/file_system.h"
#include "landport/gdal_library.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"

namespace kestrel::landport {
namespace {

struct StringListFree {
    void operator()(char** list) const { CSLDestroy(list); }
};

}  // namespace

bool WriteRasterSafely(GDALDatasetH source, const std::string& output, const RasterOutputRequest& request,
                       std::string& why) {
    why = OutputFileProblem(output);
    if (!why.empty()) return false;
    const std::string name = FileNameOf(output);
    ExportFiles files;
    const bool begun = files.Begin(FolderOf(output), name, request.flushToDisk, why);
    if (request.cleared != nullptr) *request.cleared = files.Cleared();
    if (!begun) return false;

    std::unique_ptr<char*, StringListFree> options;
    for (const std::string& option : request.creationOptions) {
        options.reset(CSLAddString(options.release(), option.c_str()));
    }
    ClearGdalError();
    GDALDatasetH copy = GDALCreateCopy(request.driver, JoinPath(files.NewFolder(), name).c_str(), source, FALSE,
                                       options.get(), request.progress, request.progressData);
    if (copy != nullptr) GDALClose(copy);  // writes what is left, sidecars included
    if (copy == nullptr || !LastGdalError().empty()) {
        why = LastGdalError().empty() ? "GDAL could not write it" : LastGdalError();
        return false;
    }
    if (!platform::Inspect(JoinPath(files.NewFolder(), name)).regular) {
        why = "GDAL wrote no file of that name";
        return false;
    }
    return files.Commit(request.staleSidecars, name, why);
}

}  // namespace kestrel::landport
