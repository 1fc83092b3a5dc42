#include "landport/elevation_coverage.h"

#include <memory>

#include <gdal_alg.h>

#include "landport/gdal_library.h"

namespace kestrel::landport {
namespace {

struct TransformerRelease {
    void operator()(void* transformer) const { GDALDestroyGenImgProjTransformer(transformer); }
};
struct ApproxRelease {
    void operator()(void* transformer) const { GDALDestroyApproxTransformer(transformer); }
};

}  // namespace

bool MeasureCoverage(GDALDatasetH source, const GridPlacement& placement, const std::string& assumedSourceCrs,
                     GridCoverage& coverage, std::string& why) {
    SpatialReference sourceCrs = SpatialReferenceOf(source);
    if (!sourceCrs && !assumedSourceCrs.empty()) sourceCrs = SpatialReferenceFromUser(assumedSourceCrs);
    double sourceTransform[6];
    SourceGeotransform(source, sourceTransform);
    const int32_t posts = placement.posts;
    double gridTransform[6] = {placement.originX, placement.spacing, 0,
                               placement.originY + placement.spacing * posts, 0, -placement.spacing};
    // Without a CRS on either side the two are taken to share one, as the
    // warp does: the source's cells are then found by its geotransform alone.
    const bool reproject = sourceCrs && placement.crs;
    std::unique_ptr<void, TransformerRelease> exact;
    std::unique_ptr<void, ApproxRelease> approximate;
    double inverse[6] = {};
    if (reproject) {
        ClearGdalError();
        exact.reset(GDALCreateGenImgProjTransformer4(sourceCrs.get(), sourceTransform, placement.crs.get(),
                                                     gridTransform, nullptr));
        // A row of posts is carried a few points at a time and interpolated
        // in between, to an eighth of a source cell, as the warp does.
        if (exact) approximate.reset(GDALCreateApproxTransformer(GDALGenImgProjTransform, exact.get(), 0.125));
    }
    if ((reproject && !approximate) || (!reproject && !GDALInvGeoTransform(sourceTransform, inverse))) {
        why = "its cells cannot be placed on the theater's grid" +
              (LastGdalError().empty() ? std::string() : " (" + LastGdalError() + ")");
        return false;
    }
    const double width = GDALGetRasterXSize(source), height = GDALGetRasterYSize(source);
    coverage.covered.assign(static_cast<size_t>(posts) * static_cast<size_t>(posts), 0);
    coverage.count = 0;
    std::vector<double> x(static_cast<size_t>(posts)), y(x.size()), z(x.size());
    std::vector<int> success(x.size());
    for (int32_t row = 0; row < posts; ++row) {
        for (int32_t column = 0; column < posts; ++column) {
            x[static_cast<size_t>(column)] = column + 0.5;
            y[static_cast<size_t>(column)] = row + 0.5;
            z[static_cast<size_t>(column)] = 0;
        }
        // Points that cannot be carried (beyond the projection's domain)
        // are not covered.
        if (reproject) {
            GDALApproxTransform(approximate.get(), TRUE, posts, x.data(), y.data(), z.data(), success.data());
        } else {
            for (size_t i = 0; i < x.size(); ++i) {
                double east = 0, north = 0;
                GDALApplyGeoTransform(gridTransform, x[i], y[i], &east, &north);
                GDALApplyGeoTransform(inverse, east, north, &x[i], &y[i]);
                success[i] = TRUE;
            }
        }
        uint8_t* out = coverage.covered.data() + static_cast<size_t>(row) * static_cast<size_t>(posts);
        for (int32_t column = 0; column < posts; ++column) {
            const size_t i = static_cast<size_t>(column);
            const bool inside = success[i] != 0 && x[i] >= 0 && x[i] < width && y[i] >= 0 && y[i] < height;
            out[column] = inside ? 1 : 0;
            coverage.count += inside ? 1 : 0;
        }
    }
    double middleX = width / 2, middleY = height / 2, middleZ = 0;
    int carried = TRUE;
    if (reproject) {
        GDALGenImgProjTransform(exact.get(), FALSE, 1, &middleX, &middleY, &middleZ, &carried);
    } else {
        double east = 0, north = 0, grid[6];
        GDALApplyGeoTransform(sourceTransform, middleX, middleY, &east, &north);
        carried = GDALInvGeoTransform(gridTransform, grid);
        GDALApplyGeoTransform(grid, east, north, &middleX, &middleY);
    }
    coverage.middleInside = carried != 0 && middleX >= 0 && middleX <= posts && middleY >= 0 && middleY <= posts;
    return true;
}

}  // namespace kestrel::landport
