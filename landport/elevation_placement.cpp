#include "landport/elevation_placement.h"

#include <algorithm>
#include <cmath>

#include <cpl_conv.h>

#include "landport/number_text.h"
#include "landport/theater_location.h"

namespace kestrel::landport {
namespace {

constexpr double kTrueSpacingMetres = kLevelZeroPostSpacingFeet * kMetresPerFoot;

struct Extent {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// All four corners are carried through the geotransform, because with a rotated or south-up raster
// the extremes can fall on any of them. The inverted start values make the first corner set every
// bound. A 100 x 100 raster of 30 m cells from 500000, 4200000 gives x 500000 to 503000 and y
// 4197000 to 4200000.
Extent SourceExtent(GDALDatasetH source) {
    double t[6];
    SourceGeotransform(source, t);
    const double width = GDALGetRasterXSize(source), height = GDALGetRasterYSize(source);
    Extent e{1e300, 1e300, -1e300, -1e300};
    for (const auto& [px, py] : {std::pair{0.0, 0.0}, {width, 0.0}, {0.0, height}, {width, height}}) {
        const double x = t[0] + px * t[1] + py * t[2];
        const double y = t[3] + px * t[4] + py * t[5];
        e.minX = std::min(e.minX, x), e.maxX = std::max(e.maxX, x);
        e.minY = std::min(e.minY, y), e.maxY = std::max(e.maxY, y);
    }
    return e;
}

// The extent of the source in target's CRS (densified edges, so that a
// curved edge is held whole).
bool ExtentIn(GDALDatasetH source, OGRSpatialReferenceH sourceCrs, OGRSpatialReferenceH target, Extent& extent) {
    const Extent own = SourceExtent(source);
    // With either CRS absent there is nothing to transform between, so the extent is passed on in
    // its own coordinates and this counts as success.
    if (sourceCrs == nullptr || target == nullptr || OSRIsSame(sourceCrs, target)) {
        extent = own;
        return true;
    }
    OGRCoordinateTransformationH transform = OCTNewCoordinateTransformation(sourceCrs, target);
    if (transform == nullptr) return false;
    const bool done = OCTTransformBounds(transform, own.minX, own.minY, own.maxX, own.maxY, &extent.minX,
                                         &extent.minY, &extent.maxX, &extent.maxY, 21) != 0;
    // The handle is a plain one, so it is released here before the outcome is returned, whether or
    // not the bounds could be transformed.
    OCTDestroyCoordinateTransformation(transform);
    return done;
}

// Metres per unit of a projected CRS.
double MetresPerUnit(OGRSpatialReferenceH crs) { return OSRGetLinearUnits(crs, nullptr); }

// A projected CRS's units are taken as ground lengths only where its scale
// is within this of true.
constexpr double kLargestScaleError = 0.005;

// The ground length of one unit of a projected CRS at (x, y), along its x
// and y axes, in units of the CRS: a 10 m step carried to longitude and
// latitude and measured on the ellipsoid (its meridian and normal radii of
// curvature, exact for so short a step).  0 when it cannot be told.
struct GroundScale {
    double x = 0, y = 0;
    double Error() const { return x > 0 && y > 0 ? std::max(std::fabs(1 / x - 1), std::fabs(1 / y - 1)) : 0; }
};
GroundScale GroundScaleAt(OGRSpatialReferenceH crs, double x, double y) {
    SpatialReference geographic(OSRCloneGeogCS(crs));
    if (!geographic) return {};
    OSRSetAxisMappingStrategy(geographic.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH transform = OCTNewCoordinateTransformation(crs, geographic.get());
    if (transform == nullptr) return {};
    const double metres = 10.0;
    const double step = metres / MetresPerUnit(crs);
    double xs[3] = {x, x + step, x}, ys[3] = {y, y, y + step};
    int carried[3] = {};
    const bool done = OCTTransformEx(transform, 3, xs, ys, nullptr, carried) != 0 && carried[0] && carried[1] &&
                      carried[2];
    OCTDestroyCoordinateTransformation(transform);
    if (!done) return {};
    const double radians = OSRGetAngularUnits(geographic.get(), nullptr);
    const double a = OSRGetSemiMajor(geographic.get(), nullptr);
    const double inverseFlattening = OSRGetInvFlattening(geographic.get(), nullptr);
    const double f = inverseFlattening > 0 ? 1 / inverseFlattening : 0;
    const double e2 = f * (2 - f);
    const double latitude = ys[0] * radians;
    const double w = 1 - e2 * std::sin(latitude) * std::sin(latitude);
    const double meridian = a * (1 - e2) / std::pow(w, 1.5);
    const double normal = a / std::sqrt(w);
    const auto ground = [&](int i) {
        return std::hypot(meridian * (ys[i] - ys[0]) * radians,
                          normal * std::cos(latitude) * (xs[i] - xs[0]) * radians);
    };
    const double alongX = ground(1), alongY = ground(2);
    if (!(alongX > 0) || !(alongY > 0)) return {};
    return {alongX / metres, alongY / metres};
}

// "EPSG:3857 is not true to scale here (a metre of it is 0.669 m on the
// ground)".
std::string ScaleNote(OGRSpatialReferenceH crs, const GroundScale& scale) {
    return NameOf(crs) + " is not true to scale here (a " + LinearUnitName(crs) + " of it is " +
           Fixed((scale.x + scale.y) / 2 * MetresPerUnit(crs), 3) + " m on the ground)";
}

// How much larger than true (above 1) a grid of spacing CRS units a post
// draws the ground around (x, y): in ground metres where the CRS is not
// true to scale there, which note then says ("" where it is).
double ScaleRatioAt(OGRSpatialReferenceH crs, double spacing, double x, double y, std::string& note) {
    double groundPerUnit = MetresPerUnit(crs);
    const GroundScale scale = GroundScaleAt(crs, x, y);
    if (scale.Error() > kLargestScaleError) {
        groundPerUnit *= (scale.x + scale.y) / 2;
        note = ScaleNote(crs, scale);
    }
    return kTrueSpacingMetres / (spacing * groundPerUnit);
}

// The longitude and latitude of a point of a projected CRS; false when it
// cannot be carried.
bool LongitudeLatitude(OGRSpatialReferenceH crs, double& x, double& y) {
    SpatialReference geographic(OSRCloneGeogCS(crs));
    if (!geographic) return false;
    OSRSetAxisMappingStrategy(geographic.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH transform = OCTNewCoordinateTransformation(crs, geographic.get());
    if (transform == nullptr) return false;
    const bool done = OCTTransform(transform, 1, &x, &y, nullptr) != 0;
    OCTDestroyCoordinateTransformation(transform);
    return done;
}

// The UTM zone holding the middle of a geographic extent (lon, lat order).
SpatialReference UtmZoneOf(const Extent& geographic) {
    const double longitude = (geographic.minX + geographic.maxX) / 2;
    const double latitude = (geographic.minY + geographic.maxY) / 2;
    // Zones are 6 degrees wide from 180 west: longitude 13.4 gives floor(193.4 / 6) + 1 = 33, and
    // at latitude 52.5 that is EPSG:32633, or 32733 in the south. The clamp turns the 61 of
    // longitude 180 into 60. The widened zones around Norway and Svalbard are not followed.
    const int zone = std::clamp(static_cast<int>(std::floor((longitude + 180.0) / 6.0)) + 1, 1, 60);
    return SpatialReferenceFromUser("EPSG:" + std::to_string((latitude >= 0 ? 32600 : 32700) + zone));
}

// The grid of the theater's own record.  False when the source cannot be
// placed in it (the record is a local grid and the source has a CRS, or it
// has no georeference at all), so that it is placed anew; unused then says
// why when the source has a georeference.
bool PlaceInRecord(GDALDatasetH source, const ElevationImportOptions& options, const GeoreferenceRecord& record,
                   const SpatialReference& sourceCrs, GridPlacement& placement, std::string& unused) {
    double transform[6];
    if (!SourceGeotransform(source, transform)) return false;
    const bool sourceHasCrs = sourceCrs || options.srs;
    if (record.crsWkt.empty()) {
        if (sourceHasCrs) {
            unused = std::string(kGeoreferenceFileName) + " is a local grid without CRS, and the source has one";
            return false;
        }
    } else {
        placement.crs = SpatialReferenceFromUser(record.crsWkt);
        if (!placement.crs) {
            unused = std::string(kGeoreferenceFileName) + "'s CRS is unknown to GDAL";
            return false;
        }
    }
    placement.originX = record.originX;
    placement.originY = record.originY;
    placement.spacing = record.spacing;
    placement.inTheater = true;
    placement.fromRecord = true;
    if (placement.crs && OSRIsProjected(placement.crs.get())) {
        const double half = placement.spacing * placement.posts / 2;
        placement.scaleRatio = ScaleRatioAt(placement.crs.get(), placement.spacing, placement.originX + half,
                                            placement.originY + half, placement.scaleNote);
        placement.trueScale = std::fabs(placement.scaleRatio - 1) < 1e-9;
    } else {
        placement.trueScale = false;
        placement.scaleRatio = 0;
    }
    placement.how = std::string("in the theater's own georeference (") + kGeoreferenceFileName + ", " +
                    (placement.crs ? NameOf(placement.crs.get()) : std::string("a local grid without CRS")) + ")";
    if (!sourceHasCrs && placement.crs) {
        // An edited export that lost its CRS on the way (a paint program, a
        // world file without .prj) lies in the theater's.
        placement.assumedSourceCrs = record.crsWkt;
        placement.how += "; the source names no CRS and is taken to be in it (--srs names its own)";
    }
    return true;
}

// A source without CRS: its cells' size in its own units (1 for a raster
// without geotransform) and on the ground, from --cell-size or else taken
// as a post's.
struct LocalCells {
    double units = 1;
    double metres = kTrueSpacingMetres;
    bool assumed = true;
    // The simulator's post spacing in the source's units.
    double TrueSpacing() const { return kTrueSpacingMetres * units / metres; }
};
LocalCells LocalCellsOf(GDALDatasetH source, const ElevationImportOptions& options) {
    double t[6];
    LocalCells cells;
    if (SourceGeotransform(source, t)) cells.units = (std::hypot(t[1], t[4]) + std::hypot(t[2], t[5])) / 2;
    if (options.cellSize) {
        cells.metres = *options.cellSize;
        cells.assumed = false;
    }
    return cells;
}

// What the source's own units are, for a source without CRS.
std::string LocalUnitsText(const LocalCells& cells) {
    return "the source has no CRS: a cell of it is " + Fixed(cells.metres, 3) + " m on the ground" +
           (cells.assumed ? " (taken as a post's; --cell-size METRES gives its size)" : " (--cell-size)");
}

// Centres a square of posts cells of spacing on the extent.
void Centre(const Extent& extent, GridPlacement& placement) {
    // Spacing and posts must be final before this is called. Six posts of 10 on an extent from 0
    // to 100 start at 50 - 30 = 20; a square larger than the extent starts outside it.
    const double side = placement.spacing * placement.posts;
    placement.originX = (extent.minX + extent.maxX) / 2 - side / 2;
    placement.originY = (extent.minY + extent.maxY) / 2 - side / 2;
}

// "at the simulator's post spacing (249.9344745 m)".
std::string TrueSpacingText() {
    return "at the simulator's post spacing (" + Number(kTrueSpacingMetres) + " m)";
}

// The grid with its south-west corner at origin in given, a projected CRS,
// at true scale: in the UTM zone of the theater's middle where given is not
// true to scale there.
bool PlaceAtOrigin(const std::array<double, 2>& origin, SpatialReference given, int32_t posts,
                   GridPlacement& placement, std::string& why) {
    if (!OSRIsProjected(given.get())) {
        why = "--origin needs a projected CRS (in metres or feet), not \"" + NameOf(given.get()) + "\"";
        return false;
    }
    placement.spacing = kTrueSpacingMetres / MetresPerUnit(given.get());
    placement.originX = origin[0];
    placement.originY = origin[1];
    const std::string corner = "south-west corner " + Number(placement.originX) + ", " +
                               Number(placement.originY) + " " + LinearUnitName(given.get());
    const GroundScale scale = GroundScaleAt(given.get(), placement.originX, placement.originY);
    if (scale.Error() > kLargestScaleError) {
        // The corner stays where it is on the ground; the grid goes into
        // the UTM zone of the theater's middle, a half side north-east.
        const double half = kTrueSpacingMetres * posts / 2 / MetresPerUnit(given.get());
        double middleX = placement.originX + half / scale.x, middleY = placement.originY + half / scale.y;
        double cornerX = placement.originX, cornerY = placement.originY;
        if (!LongitudeLatitude(given.get(), middleX, middleY) ||
            !LongitudeLatitude(given.get(), cornerX, cornerY)) {
            why = "--origin cannot be carried to longitude and latitude in " + NameOf(given.get());
            return false;
        }
        placement.crs = UtmZoneOf({middleX, middleY, middleX, middleY});
        SpatialReference geographic(OSRCloneGeogCS(given.get()));
        if (geographic) OSRSetAxisMappingStrategy(geographic.get(), OAMS_TRADITIONAL_GIS_ORDER);
        OGRCoordinateTransformationH transform =
            placement.crs && geographic ? OCTNewCoordinateTransformation(geographic.get(), placement.crs.get())
                                        : nullptr;
        const bool carried = transform != nullptr && OCTTransform(transform, 1, &cornerX, &cornerY, nullptr) != 0;
        if (transform != nullptr) OCTDestroyCoordinateTransformation(transform);
        if (!carried) {
            why = "--origin cannot be carried into the UTM zone of the theater's middle";
            return false;
        }
        placement.spacing = kTrueSpacingMetres / MetresPerUnit(placement.crs.get());
        placement.originX = cornerX;
        placement.originY = cornerY;
        placement.scaleNote = ScaleNote(given.get(), scale) + ": the theater is placed in " +
                              NameOf(placement.crs.get());
    } else {
        placement.crs = std::move(given);
    }
    placement.how = corner + " " + TrueSpacingText();
    return true;
}

// The grid over --area's square in crs (given by --srs, else the source's;
// none for a source without CRS), fitted to it.
bool PlaceOnArea(GDALDatasetH source, const ElevationImportOptions& options, SpatialReference crs, int32_t posts,
                 GridPlacement& placement, std::string& why) {
    const auto& box = *options.area;
    placement.crs = std::move(crs);
    if (placement.crs && !OSRIsProjected(placement.crs.get())) {
        why = "--area needs a projected CRS (give --srs, such as the source's UTM zone), not \"" +
              NameOf(placement.crs.get()) + "\"";
        return false;
    }
    const double width = box[2] - box[0], height = box[3] - box[1];
    if (std::fabs(width - height) > 1e-6 * std::max(width, height)) {
        why = "--area is " + Number(width) + " by " + Number(height) + ": it must be a square";
        return false;
    }
    placement.spacing = width / posts;
    placement.originX = box[0];
    placement.originY = box[1];
    placement.trueScale = false;
    std::string units;
    if (placement.crs) {
        // A CRS not true to scale here (Web Mercator away from the
        // equator): a post's size on the ground at the area's middle.
        placement.scaleRatio = ScaleRatioAt(placement.crs.get(), placement.spacing, (box[0] + box[2]) / 2,
                                            (box[1] + box[3]) / 2, placement.scaleNote);
        units = " " + LinearUnitName(placement.crs.get());
    } else {
        const LocalCells cells = LocalCellsOf(source, options);
        placement.scaleRatio = cells.TrueSpacing() / placement.spacing;
        placement.localUnits = LocalUnitsText(cells);
        units = " in the source's own units";
    }
    placement.how = "the area " + Number(box[0]) + ", " + Number(box[1]) + " to " + Number(box[2]) + ", " +
                    Number(box[3]) + units;
    return true;
}

}  // namespace

// Always fills the transform; the result tells whether it is the source's own. The substitute has
// cells of one unit with the first row at the top, so the raster covers 0 to its width and 0 to
// its height.
bool SourceGeotransform(GDALDatasetH source, double transform[6]) {
    if (GDALGetGeoTransform(source, transform) == CE_None) return true;
    const double northUp[6] = {0, 1, 0, static_cast<double>(GDALGetRasterYSize(source)), 0, -1};
    std::copy(northUp, northUp + 6, transform);
    return false;
}

bool PlaceGrid(GDALDatasetH source, const ElevationImportOptions& options, int32_t posts,
               const std::optional<GeoreferenceRecord>& theaterRecord, GridPlacement& placement, std::string& why) {
    placement = GridPlacement{};
    placement.posts = posts;
    SpatialReference sourceCrs = SpatialReferenceOf(source);
    SpatialReference given;
    if (options.srs) {
        given = SpatialReferenceFromUser(*options.srs);
        if (!given) {
            why = "the CRS \"" + *options.srs + "\" is unknown to GDAL" +
                  (LastGdalError().empty() ? "" : " (" + LastGdalError() + ")");
            return false;
        }
    }
    // A source in a CRS has its cells' size from it, whichever way it is
    // placed.
    if (options.cellSize && (sourceCrs || given)) {
        why = "--cell-size is for a source without CRS; " +
              (sourceCrs ? "this one is in " + NameOf(sourceCrs.get()) : "--srs puts this one in " + NameOf(given.get()));
        return false;
    }
    if (options.origin) return PlaceAtOrigin(*options.origin, std::move(given), posts, placement, why);
    if (options.area) {
        return PlaceOnArea(source, options, given ? std::move(given) : std::move(sourceCrs), posts, placement, why);
    }

    std::string recordUnused;
    if (theaterRecord && !options.fit && !options.cellSize &&
        PlaceInRecord(source, options, *theaterRecord, sourceCrs, placement, recordUnused)) {
        return true;
    }
    if (theaterRecord && options.fit) recordUnused = "--fit fits the source to the whole grid";
    placement = GridPlacement{};
    placement.posts = posts;
    // --srs alone names the CRS of a source that names none.
    if (!sourceCrs && given) sourceCrs = std::move(given);

    // The source's own extent.
    if (!sourceCrs) {
        // Its cells' size on the ground sets its scale; a georeferenced
        // theater keeps its record and the posts the source leaves.
        const Extent extent = SourceExtent(source);
        const LocalCells cells = LocalCellsOf(source, options);
        const double side = std::max(extent.maxX - extent.minX, extent.maxY - extent.minY);
        placement.spacing = cells.TrueSpacing();
        if (options.fit || side > placement.spacing * posts) {
            placement.spacing = side / posts;
            placement.trueScale = false;
            placement.scaleRatio = cells.TrueSpacing() / placement.spacing;
            placement.how = "the source's extent fitted to the grid";
        } else {
            placement.how = "the source's extent centred at the simulator's post spacing";
        }
        if (theaterRecord) {
            placement.inTheater = true;
            placement.how += std::string(", in the middle of the theater (") + kGeoreferenceFileName + " is kept)";
        }
        placement.localUnits = LocalUnitsText(cells);
        Centre(extent, placement);
        return true;
    }
    if (OSRIsGeographic(sourceCrs.get())) {
        placement.crs = UtmZoneOf(SourceExtent(source));
        if (!placement.crs) {
            why = "its UTM zone is unknown to PROJ (" + LastGdalError() + ")";
            return false;
        }
    } else if (OSRIsProjected(sourceCrs.get())) {
        // A CRS whose units are far from ground lengths here (Web Mercator
        // away from the equator) would draw the theater too large or
        // small: the theater then goes into the UTM zone of its middle.
        const Extent own = SourceExtent(source);
        double middleX = (own.minX + own.maxX) / 2, middleY = (own.minY + own.maxY) / 2;
        const GroundScale scale = GroundScaleAt(sourceCrs.get(), middleX, middleY);
        if (scale.Error() > kLargestScaleError && LongitudeLatitude(sourceCrs.get(), middleX, middleY)) {
            placement.crs = UtmZoneOf({middleX, middleY, middleX, middleY});
            if (!placement.crs) {
                why = "its UTM zone is unknown to PROJ (" + LastGdalError() + ")";
                return false;
            }
            placement.scaleNote = ScaleNote(sourceCrs.get(), scale) + ": the theater is placed in " +
                                  NameOf(placement.crs.get());
        } else {
            placement.crs = CloneReference(sourceCrs.get());
        }
    } else {
        why = "its CRS \"" + NameOf(sourceCrs.get()) + "\" is neither projected nor geographic";
        return false;
    }
    Extent extent;
    if (!ExtentIn(source, sourceCrs.get(), placement.crs.get(), extent)) {
        why = "its extent cannot be carried into " + NameOf(placement.crs.get());
        return false;
    }
    const double metres = MetresPerUnit(placement.crs.get());
    placement.spacing = kTrueSpacingMetres / metres;
    const double side = std::max(extent.maxX - extent.minX, extent.maxY - extent.minY);
    if (options.fit || side > placement.spacing * posts) {
        placement.spacing = side / posts;
        placement.trueScale = false;
        placement.scaleRatio = kTrueSpacingMetres / (placement.spacing * metres);
        placement.how = "the source's extent fitted to the grid in " + NameOf(placement.crs.get());
    } else {
        placement.how = "the source's extent centred " + TrueSpacingText() + " in " + NameOf(placement.crs.get());
    }
    placement.recordUnused = std::move(recordUnused);
    Centre(extent, placement);
    return true;
}

double SourceCellSize(GDALDatasetH source, const GridPlacement& placement) {
    Extent extent;
    SpatialReference sourceCrs = SpatialReferenceOf(source);
    // 0 means that the size is unknown, which PlanImport takes as not finer than the posts.
    if (!ExtentIn(source, sourceCrs.get(), placement.crs.get(), extent)) return 0;
    const double width = (extent.maxX - extent.minX) / GDALGetRasterXSize(source);
    const double height = (extent.maxY - extent.minY) / GDALGetRasterYSize(source);
    // The mean of both directions, as a reprojected cell is seldom square: 3000 by 3200 over 100 x
    // 100 cells gives 31.
    return (width + height) / 2;
}

}  // namespace kestrel::landport
