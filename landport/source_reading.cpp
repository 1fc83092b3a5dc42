#include "landport/source_reading.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "landport/number_text.h"

namespace kestrel::landport {
namespace {

// "18.3 billion", as the README counts them.
std::string Cells(double count) {
    if (count >= 1e12) return Fixed(count / 1e12, 1) + " trillion";
    if (count >= 1e9) return Fixed(count / 1e9, 1) + " billion";
    return Grouped(std::llround(count));
}

// The cells of every block a read of window x window cells of band touches
// (blocks are decoded whole), with every band of a pixel-interleaved file.
double DecodedCells(GDALRasterBandH band, double windowX, double windowY, int bandsPerBlock) {
    int blockX = 0, blockY = 0;
    GDALGetBlockSize(band, &blockX, &blockY);
    blockX = std::max(blockX, 1);
    blockY = std::max(blockY, 1);
    const double width = GDALGetRasterBandXSize(band), height = GDALGetRasterBandYSize(band);
    const double acrossX = std::min(std::ceil(windowX / blockX) + 1, std::ceil(width / blockX));
    const double acrossY = std::min(std::ceil(windowY / blockY) + 1, std::ceil(height / blockY));
    return acrossX * blockX * acrossY * blockY * bandsPerBlock;
}

}  // namespace

bool PlanSourceRead(GDALDatasetH source, const GridPlacement& placement, SourceRead& read, std::string& why) {
    read = SourceRead{};
    const int32_t width = GDALGetRasterXSize(source), height = GDALGetRasterYSize(source);
    read.width = width;
    read.height = height;
    const double cell = SourceCellSize(source, placement);
    read.cellsPerPost = cell > 0 ? placement.spacing / cell : 0;
    // The part of the source under the theater, in its own cells.
    const double side = read.cellsPerPost > 0 ? read.cellsPerPost * placement.posts : 1e300;
    double windowX = std::min<double>(width, side), windowY = std::min<double>(height, side);

    GDALRasterBandH band = GDALGetRasterBand(source, 1);
    if (read.cellsPerPost > kFarFinerCellsPerPost) {
        const double factor = read.cellsPerPost / kCellsPerPostRead;
        read.reduced = true;
        read.width = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(width / factor)));
        read.height = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(height / factor)));
        // GDAL averages from the coarsest overview that still holds the
        // cells asked for.
        for (int i = 0; i < GDALGetOverviewCount(band); ++i) {
            const GDALRasterBandH overview = GDALGetOverview(band, i);
            const int32_t overviewWidth = GDALGetRasterBandXSize(overview);
            if (overviewWidth < read.width || GDALGetRasterBandYSize(overview) < read.height) continue;
            if (read.overviewWidth != 0 && overviewWidth >= read.overviewWidth) continue;
            read.overviewWidth = overviewWidth;
            band = overview;
        }
        if (read.overviewWidth != 0) {
            const double scale = static_cast<double>(read.overviewWidth) / width;
            windowX *= scale;
            windowY *= scale;
        }
    }
    const char* interleave = GDALGetMetadataItem(source, "INTERLEAVE", "IMAGE_STRUCTURE");
    const int bandsPerBlock =
        interleave != nullptr && std::strcmp(interleave, "PIXEL") == 0 ? std::max(GDALGetRasterCount(source), 1) : 1;
    const double decoded = DecodedCells(band, windowX, windowY, bandsPerBlock);
    if (decoded <= kMostDecodedCells) return true;
    int blockX = 0, blockY = 0;
    GDALGetBlockSize(band, &blockX, &blockY);
    why = "it is " + Grouped(width) + " x " + Grouped(height) + " cells" +
          (read.cellsPerPost > 0 ? ", " + Fixed(read.cellsPerPost, 1) + " a post," : std::string()) +
          " in blocks of " + Grouped(blockX) + " x " + Grouped(blockY) + ": the part the theater needs means decoding " +
          Cells(decoded) + " cells, more than the " + Cells(kMostDecodedCells) +
          " an import reads.  Give it overviews (gdaladdo -r average SOURCE) or make a coarser copy"
          " (gdalwarp -tr with about " + Fixed(placement.spacing / kCellsPerPostRead, 1) + " " +
          (placement.crs ? LinearUnitName(placement.crs.get()) : std::string("source units")) + " a cell)";
    return false;
}

std::string SourceReadLine(const SourceRead& read) {
    if (!read.reduced) return {};
    return "Read: " + Grouped(read.width) + " x " + Grouped(read.height) + " cells, " +
           Fixed(kCellsPerPostRead, 0) + " a post (the source has " + Fixed(read.cellsPerPost, 1) +
           "), averaged by GDAL" +
           (read.overviewWidth != 0 ? " from its overviews" : std::string());
}

}  // namespace kestrel::landport
