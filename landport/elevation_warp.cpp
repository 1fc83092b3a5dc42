#include "landport/elevation_warp.h"

#include <cmath>
#include <limits>

#include <gdal_utils.h>

namespace kestrel::landport {
namespace {

// Owns the option texts and lends them to GDAL's option parsers as the null-terminated char** they
// take.
class StringList {
public:
    void Add(const std::string& text) { texts_.push_back(text); }
    // The pointers reach into texts_, so a later Add can invalidate them: add everything first and
    // keep the list alive while the result is in use.
    char** Pointers() {
        pointers_.clear();
        for (std::string& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// Band 1 of the source as a VRT, north-up where it has no geotransform, in
// the assumed CRS where it names none and at the size the request reads it
// at, so that the warp sees one band of a placed raster.
Dataset SourceView(GDALDatasetH source, const WarpRequest& request, std::string& why) {
    const std::string& assumedCrs = request.assumedSourceCrs;
    StringList arguments;
    for (const char* argument : {"-of", "VRT", "-b", "1"}) arguments.Add(argument);
    if (request.readWidth > 0 && request.readHeight > 0) {
        // GDAL averages the cells (from an overview where it has one) as the
        // warp reads them, a window at a time.
        for (const char* argument : {"-r", "average", "-outsize"}) arguments.Add(argument);
        arguments.Add(std::to_string(request.readWidth));
        arguments.Add(std::to_string(request.readHeight));
    }
    double transform[6];
    if (!SourceGeotransform(source, transform)) {
        for (const char* argument : {"-a_ullr", "0"}) arguments.Add(argument);
        arguments.Add(std::to_string(GDALGetRasterYSize(source)));
        arguments.Add(std::to_string(GDALGetRasterXSize(source)));
        arguments.Add("0");
    }
    if (GDALGetSpatialRef(source) == nullptr && !assumedCrs.empty()) {
        arguments.Add("-a_srs");
        arguments.Add(assumedCrs);
    }
    GDALTranslateOptions* options = GDALTranslateOptionsNew(arguments.Pointers(), nullptr);
    ClearGdalError();
    Dataset view(GDALTranslate("", source, options, nullptr));
    GDALTranslateOptionsFree(options);
    if (!view) why = LastGdalError();
    return view;
}

}  // namespace

bool WarpOntoGrid(GDALDatasetH source, const WarpRequest& request, std::vector<float>& values, std::string& why) {
    const GridPlacement& placement = *request.placement;
    Dataset view = SourceView(source, request, why);
    if (!view) return false;

    const int posts = placement.posts;
    Dataset grid(GDALCreate(GDALGetDriverByName("MEM"), "", posts, posts, 1, GDT_Float32, nullptr));
    if (!grid) {
        why = "no memory for a grid of " + std::to_string(posts) + " x " + std::to_string(posts) + " posts";
        return false;
    }
    double transform[6] = {placement.originX, placement.spacing, 0, placement.originY + placement.spacing * posts, 0,
                           -placement.spacing};
    GDALSetGeoTransform(grid.get(), transform);
    if (placement.crs) GDALSetSpatialRef(grid.get(), placement.crs.get());
    // The warp touches only the part of the grid the source reaches; the
    // rest starts as no data.
    const GDALRasterBandH band = GDALGetRasterBand(grid.get(), 1);
    GDALSetRasterNoDataValue(band, std::numeric_limits<double>::quiet_NaN());
    GDALFillRaster(band, std::numeric_limits<double>::quiet_NaN(), 0);

    StringList arguments;
    arguments.Add("-r");
    arguments.Add(ResamplingName(request.resampling));
    // GDAL's own defaults otherwise: its warp threads and a larger working
    // memory measured slower on this work (a grid in memory, no I/O to
    // overlap).
    for (const char* argument : {"-wo", "INIT_DEST=NO_DATA", "-dstnodata", "nan"}) arguments.Add(argument);
    // The view is read at the resolution the import chose (from the
    // source's overviews, where it reads less of a far finer source): the
    // warp averages all of its cells, and takes no coarser overview of its
    // own, which would average a few cells of far fewer a post.
    for (const char* argument : {"-ovr", "NONE"}) arguments.Add(argument);
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(arguments.Pointers(), nullptr);
    if (request.progress != nullptr) GDALWarpAppOptionsSetProgress(options, request.progress, request.progressData);
    GDALDatasetH sources[] = {view.get()};
    int usageError = 0;
    ClearGdalError();
    GDALDatasetH done = GDALWarp(nullptr, grid.get(), 1, sources, options, &usageError);
    GDALWarpAppOptionsFree(options);
    if (done == nullptr) {
        why = LastGdalError().empty() ? "GDAL could not warp it" : LastGdalError();
        return false;
    }

    values.assign(static_cast<size_t>(posts) * static_cast<size_t>(posts), 0.0f);
    if (GDALRasterIO(band, GF_Read, 0, 0, posts, posts, values.data(), posts, posts,
                     GDT_Float32, 0, 0) != CE_None) {
        why = LastGdalError();
        return false;
    }
    return true;
}

FeetStatistics ConvertToFeet(std::span<const float> values, int32_t posts, const FeetConversion& conversion,
                             ElevationGrid& grid) {
    FeetStatistics statistics;
    statistics.lowest = std::numeric_limits<int32_t>::max();
    statistics.highest = std::numeric_limits<int32_t>::min();
    grid.width = posts;
    grid.values.resize(static_cast<size_t>(posts) * static_cast<size_t>(posts));
    const long nodata = std::lround(conversion.nodataFeet);
    for (int32_t row = 0; row < posts; ++row) {
        // Warped row 0 is the northern one; the theater's row 0 the southern.
        const float* in = values.data() + static_cast<size_t>(posts - 1 - row) * static_cast<size_t>(posts);
        int16_t* out = grid.values.data() + static_cast<size_t>(row) * static_cast<size_t>(posts);
        const uint8_t* covered = conversion.covered.empty() ? nullptr
                                                            : conversion.covered.data() + (in - values.data());
        for (int32_t column = 0; column < posts; ++column) {
            if (covered != nullptr && covered[column] == 0) continue;
            const float cell = in[column];
            long feet = 0;
            if (std::isnan(cell)) {
                ++statistics.noData;
                feet = nodata;
            } else {
                double value = cell * conversion.scale + conversion.offset;
                if (conversion.zRange) {
                    const auto [low, high] = *conversion.zRange;
                    value = low + value / 65535.0 * (high - low);
                }
                const double inFeet = value * conversion.feetPerUnit;
                feet = inFeet <= -32768.5 ? -32769 : inFeet >= 32767.5 ? 32768 : std::lround(inFeet);
                if (feet < -32768 || feet > 32767) {
                    ++statistics.clamped;
                    statistics.clampedLow += feet < 0 ? 1 : 0;
                    feet = feet < 0 ? -32768 : 32767;
                }
            }
            out[column] = static_cast<int16_t>(feet);
            statistics.lowest = std::min<int32_t>(statistics.lowest, static_cast<int32_t>(feet));
            statistics.highest = std::max<int32_t>(statistics.highest, static_cast<int32_t>(feet));
        }
    }
    return statistics;
}

}  // namespace kestrel::landport
