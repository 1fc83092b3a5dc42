#include "landport/elevation_import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "console/committed_run.h"
#include "console/run_report.h"
#include "console/tool_settings.h"
#include "core/file_system.h"
#include "core/level_pass.h"
#include "core/mea_file.h"
#include "core/open_theater.h"
#include "core/theater_files.h"
#include "core/worker_pool.h"
#include "landport/byte_order_check.h"
#include "landport/elevation_coverage.h"
#include "landport/elevation_warp.h"
#include "landport/exit_status.h"
#include "landport/number_text.h"
#include "landport/level_grid.h"
#include "landport/source_checks.h"
#include "landport/source_files.h"
#include "landport/source_reading.h"
#include "landport/theater_location.h"
#include "os/read_only_file.h"

namespace kestrel::landport {
namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char gives for bytes above 127 where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The unit a band names, when it is one of the three a theater can take.
std::optional<VerticalUnit> NamedUnit(const std::string& name) {
    // The whole name must match once lower-cased, so "Metre" is found, but "m " with a trailing
    // space is not.
    const std::string unit = Lower(name);
    if (unit == "m" || unit == "metre" || unit == "meter" || unit == "metres" || unit == "meters") {
        return VerticalUnit::kMetre;
    }
    // A plain foot is taken as the international one, 0.3048 m exactly. The US survey foot is
    // about two parts in a million longer, so it keeps a value of its own.
    if (unit == "ft" || unit == "foot" || unit == "feet" || unit == "international foot") return VerticalUnit::kFoot;
    if (unit == "us survey foot" || unit == "us-ft" || unit == "ftus" || unit == "us_survey_foot") {
        return VerticalUnit::kUsSurveyFoot;
    }
    // An empty result is not a default: PlanImport refuses the source rather than read its heights
    // at the wrong scale.
    return std::nullopt;
}

// Filled by PlanImport. The unit and the resampling steer the conversion and the warp; the two
// strings explain the choices to the user in DescribeImport.
struct ImportPlan {
    VerticalUnit unit = VerticalUnit::kMetre;
    // DescribeImport also compares this text with "from the source" to tell whether --units was
    // passed over, so that wording must stay the same in both places.
    std::string unitSource;  // "from the source", "assumed", "--units"
    Resampling resampling = Resampling::kAverage;
    std::string resamplingWhy;
};

// The unit and resampling, refusing what cannot be imported.
bool PlanImport(GDALDatasetH source, const ElevationImportOptions& options, const GridPlacement& placement,
                ImportPlan& plan, std::string& why) {
    const GDALRasterBandH band = GDALGetRasterBand(source, 1);
    const char* unitType = GDALGetRasterUnitType(band);
    const std::string named = unitType != nullptr ? unitType : "";
    const std::optional<VerticalUnit> namedUnit = named.empty() ? std::nullopt : NamedUnit(named);
    if (namedUnit) {
        plan.unit = *namedUnit;
        plan.unitSource = "from the source";
    } else if (!named.empty() && !options.units) {
        why = "its unit \"" + named + "\" is none of m, ft and US survey ft: give --units m or --units ft for the "
              "unit it means";
        return false;
    } else if (options.units) {
        plan.unit = *options.units;
        plan.unitSource = named.empty() ? "given" : "given for the source's \"" + named + "\"";
    } else {
        plan.unit = VerticalUnit::kMetre;
        plan.unitSource = "assumed: the source names none; --units ft if it is in feet";
    }
    if (options.zRange && GDALGetRasterDataType(band) != GDT_UInt16) {
        why = std::string("--z-range is for unsigned 16-bit height maps, and its band is ") +
              GDALGetDataTypeName(GDALGetRasterDataType(band));
        return false;
    }
    if (options.resampling) {
        plan.resampling = *options.resampling;
        plan.resamplingWhy = "given";
    } else {
        // A source of the posts' own size (the theater's export) measures a
        // hair off it either way: it is averaged, a cell a post.
        const double cell = SourceCellSize(source, placement);
        const bool same = cell > 0 && std::fabs(placement.spacing / cell - 1) < 1e-6;
        const bool finer = same || (cell > 0 && cell < placement.spacing);
        plan.resampling = finer ? Resampling::kAverage : Resampling::kCubic;
        plan.resamplingWhy = same    ? "a source cell a post"
                             : finer ? "a post covers several source cells"
                                     : "the source is coarser than the posts";
    }
    return true;
}

// Writes the record through the run's commit, beside the levels.
bool StageGeoreference(const std::string& terrainFolder, const GridPlacement& placement, const RunContext& run,
                       std::string& why) {
    GeoreferenceRecord record;
    // A placement without a CRS is recorded with an empty WKT; origin and spacing are then in the
    // source's own coordinates.
    record.crsWkt = placement.crs ? WktOf(placement.crs.get()) : "";
    record.originX = placement.originX;
    record.originY = placement.originY;
    record.spacing = placement.spacing;
    record.posts = placement.posts;
    const std::string text = FormatGeoreference(record);
    ReplacingFileWriter writer;
    // The chain stops at the first step that fails, so the writer's error below belongs to that
    // step. The bytes are a view of text, which has to live until the write is done.
    const bool written = writer.Open(GeoreferencePath(terrainFolder), run) &&
                         writer.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()}) && writer.Commit();
    if (!written) why = std::string(kGeoreferenceFileName) + " cannot be written (" + FileErrorText(writer.Error()) + ")";
    return written;
}

// A 16-bit raw grid that looks byte-swapped is refused unless forced.  True
// when the source may be imported.
bool SourceByteOrderAccepted(GDALDatasetH source, const ElevationImportOptions& options, const ConsoleOutput& console) {
    if (!IsRawSixteenBitGrid(source)) return true;
    Roughness roughness;
    if (!MeasureSourceRoughness(source, roughness)) {
        console.Error(options.source + ": its values cannot be read (" + LastGdalError() + ")");
        return false;
    }
    if (!LooksByteSwapped(roughness) || options.force) return true;
    console.Error(options.source + ": looks byte-swapped: read in the other byte order it is " +
                  Fixed(roughness.asRead / std::max(roughness.swapped, 1e-9), 0) +
                  " times smoother.  Set its header's byte order (ENVI: \"byte order = 1\" for big-endian),"
                  " or give --force to import it as it is");
    return false;
}

constexpr double kTrueSpacingMetresOfAPost = kLevelZeroPostSpacingFeet * kMetresPerFoot;

// A fit further than this from true scale either way is refused unless
// --fit asks for it: it is most likely a source placed wrongly.
constexpr double kLargestFitFactor = 10;

// A factor of scale, readable however far off it is: "12.8", "127,966".
std::string FactorText(double factor) {
    if (factor >= 1e15) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", factor);
        return text;
    }
    return factor >= 1000 ? Grouped(std::llround(factor)) : Fixed(factor, 1);
}

// "a post spans 0.078 times its true size" for a theater drawn scaleRatio
// times larger than true.
std::string PostSpanText(double scaleRatio) {
    const double span = 1 / scaleRatio;
    if (span < 0.001) return "a post spans 1/" + FactorText(scaleRatio) + " of its true size";
    return "a post spans " + (span >= 1000 ? FactorText(span) : Fixed(span, 3)) + " times its true size";
}

// The refusal of a placement drawn more than kLargestFitFactor times off
// true scale, "" when it may go on.  It suggests only what applies to the
// source: --cell-size is for a source without CRS alone.
std::string FitRefusal(const ElevationImportOptions& options, const GridPlacement& placement) {
    if (placement.trueScale || !(placement.scaleRatio > 0) || options.fit || placement.fromRecord ||
        (placement.scaleRatio <= kLargestFitFactor && placement.scaleRatio >= 1 / kLargestFitFactor)) {
        return {};
    }
    const bool smaller = placement.scaleRatio < 1;
    const std::string place = placement.crs ? "its place (--origin or --area)"
                                            : "its cells' size on the ground or its place (--cell-size METRES or --area)";
    // An --area too small for its CRS is most likely longitude and latitude.
    const std::string units = !smaller && options.area && placement.crs
                                  ? " (are the numbers in " + NameOf(placement.crs.get()) +
                                        "'s units? longitude and latitude are not a projected CRS's metres)"
                                  : std::string();
    return "placed as " + placement.how + ", the theater would be drawn " +
           FactorText(smaller ? 1 / placement.scaleRatio : placement.scaleRatio) +
           (smaller ? " times smaller" : " times larger") + " than true (" + PostSpanText(placement.scaleRatio) + ")" +
           (placement.localUnits.empty() ? std::string() : " (" + placement.localUnits + ")") + units +
           ".  Give " + place + ", or --fit to fit it so all the same."
           "  Nothing was changed.";
}

// The lines that say what the import is about to do.
void DescribeImport(GDALDatasetH source, const ElevationImportOptions& options, const GridPlacement& placement,
                    const ImportPlan& plan, const ConsoleOutput& console) {
    if (options.units && plan.unitSource == "from the source" && *options.units != plan.unit) {
        console.Line(std::string("Note: --units ") + VerticalUnitName(*options.units) + " is not used: the source says " +
                     VerticalUnitName(plan.unit));
    }
    const SpatialReference sourceCrs = SpatialReferenceOf(source);
    // --srs alone names the CRS of a source that names none.
    if (options.srs && sourceCrs && !options.origin && !options.area) {
        console.Line("Note: --srs " + *options.srs + " is not used: the source says " + NameOf(sourceCrs.get()));
    }
    console.Line("Source: " + options.source + ", " + std::to_string(GDALGetRasterXSize(source)) + " x " +
                 std::to_string(GDALGetRasterYSize(source)) + " cells, " +
                 GDALGetDriverShortName(GDALGetDatasetDriver(source)) + ", " +
                 (sourceCrs ? NameOf(sourceCrs.get()) : std::string("no CRS")));
    const std::string posts = std::to_string(placement.posts);
    std::string spacing = Fixed(placement.spacing, 3);
    if (placement.crs) {
        spacing += " " + LinearUnitName(placement.crs.get());
    } else {
        spacing += " source units";
        if (placement.trueScale || placement.scaleRatio > 0) {
            const double metres = kTrueSpacingMetresOfAPost / (placement.trueScale ? 1.0 : placement.scaleRatio);
            spacing += ", " + Fixed(metres, 3) + " m on the ground";
        }
    }
    console.Line("Area: " + placement.how + "; " + posts + " x " + posts + " posts of " + spacing);
    if (!placement.localUnits.empty()) console.Line("Note: " + placement.localUnits);
    if (!placement.scaleNote.empty()) console.Line("Note: " + placement.scaleNote);
    if (!placement.trueScale) {
        console.Line(placement.scaleRatio > 0
                         ? "Note: the horizontal scale differs from the simulator's: " + PostSpanText(placement.scaleRatio)
                         : "Note: the horizontal scale differs from the simulator's (the source's scale is unknown)");
    }
    console.Line(std::string("Unit: ") + VerticalUnitName(plan.unit) + " (" + plan.unitSource + ")" +
                 (options.zRange ? ", a normalised height map from " + Fixed((*options.zRange)[0], 2) + " to " +
                                       Fixed((*options.zRange)[1], 2) + " " + VerticalUnitName(plan.unit)
                                 : std::string()));
    console.Line(std::string("Resampling: ") + ResamplingName(plan.resampling) + " (" + plan.resamplingWhy + ")");
}

// Where the grid lies: "the theater's grid runs from 485000, 4083000 to
// 612966, 4210966 metre in WGS 84 / UTM zone 10N".
std::string GridExtentText(const GridPlacement& placement) {
    const double side = placement.spacing * placement.posts;
    return "the theater's grid runs from " + Number(placement.originX) + ", " + Number(placement.originY) + " to " +
           Number(placement.originX + side) + ", " + Number(placement.originY + side) +
           (placement.crs ? " " + LinearUnitName(placement.crs.get()) + " in " + NameOf(placement.crs.get())
                          : std::string(" in the source's own coordinates"));
}

// Why a source that covers no post is refused: where the grid lies, and
// where the source does.
std::string NoCoverageRefusal(GDALDatasetH source, const ElevationImportOptions& options, const GridPlacement& placement,
                              const GridCoverage& coverage) {
    const int64_t allPosts = static_cast<int64_t>(placement.posts) * placement.posts;
    const std::string where =
        coverage.middleInside ? ", and the source, " + std::to_string(GDALGetRasterXSize(source)) + " x " +
                                    std::to_string(GDALGetRasterYSize(source)) + " cells, lies on it between the posts"
                              : std::string(", and the source lies elsewhere");
    std::string units = !coverage.middleInside && (options.origin || options.area) && placement.crs
                            ? " (are the numbers in " + NameOf(placement.crs.get()) +
                                  "'s units? longitude and latitude are not a projected CRS's metres)"
                            : std::string();
    // A world file without its .prj, in longitude and latitude, say.
    if (!coverage.middleInside && !placement.assumedSourceCrs.empty()) {
        units += " (the source names no CRS and was taken to be in the theater's; --srs names its own)";
    }
    return "it covers none of the theater's " + Grouped(allPosts) + " posts: " + GridExtentText(placement) + where +
           units + ".  Nothing was changed.";
}

// "Coverage: the source covers ... of the ... posts", "" when it covers
// them all.
std::string CoverageLine(const GridPlacement& placement, const GridCoverage& coverage) {
    const int64_t allPosts = static_cast<int64_t>(placement.posts) * placement.posts;
    if (coverage.count >= allPosts) return {};
    char percent[32];
    const double share = 100.0 * static_cast<double>(coverage.count) / static_cast<double>(allPosts);
    std::snprintf(percent, sizeof percent, share < 0.1 ? "%.2g" : "%.1f", share);
    return "Coverage: the source covers " + Grouped(coverage.count) + " of the " + Grouped(allPosts) + " posts (" +
           percent + " %); the other " + Grouped(allPosts - coverage.count) +
           (placement.inTheater ? " keep their elevations" : " lie beyond it");
}

// Averaging leaves a post on the source's edge without a value where its
// cell reaches beyond the source; a post the source covers then takes the
// cell nearest to it, so that only cells the source marks as without data
// come to --nodata.
bool FillCoveredEdges(GDALDatasetH source, WarpRequest request, const GridCoverage& coverage,
                      std::vector<float>& warped, std::string& why) {
    bool gaps = false;
    for (size_t i = 0; i < warped.size() && !gaps; ++i) gaps = coverage.covered[i] != 0 && std::isnan(warped[i]);
    if (!gaps || request.resampling == Resampling::kNearest) return true;
    request.resampling = Resampling::kNearest;
    request.progress = nullptr;
    std::vector<float> nearest;
    if (!WarpOntoGrid(source, request, nearest, why)) return false;
    for (size_t i = 0; i < warped.size(); ++i) {
        if (coverage.covered[i] != 0 && std::isnan(warped[i])) warped[i] = nearest[i];
    }
    return true;
}

// Level-0 posts whose elevation the grid changes.
int64_t ChangedPosts(const ElevationGrid& grid, const TheaterLClass& current) {
    int64_t changed = 0;
    for (size_t i = 0; i < grid.values.size(); ++i) changed += grid.values[i] != current.elevations[i] ? 1 : 0;
    return changed;
}

// The run of an import: its reports move the bar on and are kept for an
// error report, and its files go into the terrain folder's commit.
struct ImportRun {
    ImportRun(const RunEnvironment& environment, const ConsoleOutput& console)
        : workers(environment.workers), bar(console), run(RunContext{&workers, &bar, nullptr, environment.flushToDisk}) {}

    WorkerPool workers;
    ProgressBar bar;
    CommittedRun run;  // after bar: its files are settled before the bar ends its line
};

// Takes the terrain folder for the run, before anything else is looked at,
// so that an interrupted earlier run is finished or undone whatever this
// one then refuses, and says what became of that run.  False after an
// error line when the run must not go on.
bool BeginImportRun(const TheaterLocation& theater, ImportRun& run, const ConsoleOutput& console) {
    const RunStart start = run.run.Begin(ResolvePath(theater.terrainFolder));
    const std::vector<ConsoleLine> lines = RunStartLines(start);
    if (start.refusal) {
        console.Error(theater.terrainFolder + ": " + PlainText(lines));
        return false;
    }
    // What became of an interrupted earlier run is worth a line of its own.
    if (!lines.empty()) console.Line("Note: " + PlainText(lines));
    return true;
}

// The grid into every level that is there, with the normals and
// THEATER.MEA, and the georeference record, in the run's commit: the
// theater's files are all replaced or none.  elevations: the line that
// tells the grid's range, printed once the bar is done.
int WriteTheater(const ElevationGrid& grid, const std::string& elevations, const TheaterLocation& theater,
                 const GridPlacement& placement, const ElevationImportOptions& options, ImportRun& importRun,
                 const ConsoleOutput& console) {
    LevelPassRequest request;
    request.terrainFolder = theater.terrainFolder;
    for (int lod = 0; lod < kLevelCount; ++lod) {
        if (theater.levelWidths[static_cast<size_t>(lod)] != 0) request.levels.push_back(lod);
    }
    request.start = LevelStart::kLoad;
    request.elevation = ElevationInput{grid.values, grid.width, options.elevationMethod};
    request.mea = MeaOutput{kMeaBorderPlain, MeaFilePath(theater.terrainFolder)};
    request.normalsMaximumPhi = ClampMaximumPhi(options.maximumPhi);
    // Every level is worked and its save runs beside the next; a save that
    // fails still leaves the whole theater as it was, below.
    request.onSaveFailure = SaveFailure::kCountAndGoOn;
    request.overlapSaves = true;
    const int levels = static_cast<int>(request.levels.size());

    // Loading, applying, normals and saving each level, and the MEA.
    ProgressBar& bar = importRun.bar;
    CommittedRun& run = importRun.run;
    const RunContext& context = run.Context();
    bar.BeginPhase(1.0, levels * 4 + 1);
    const size_t problemsBefore = bar.Problems().size();
    const LevelPassEnd end = RunLevelPass(request, context);
    std::string why;
    // Any problem (a damaged level, a file not written) leaves every file
    // as it was.
    bool staged = !end.stoppedBy && end.savesFailed == 0 && end.meaResult == 0 &&
                  bar.Problems().size() == problemsBefore;
    // A grid placed in the theater's own record leaves it as it is.
    if (staged && !placement.inTheater) staged = StageGeoreference(theater.terrainFolder, placement, context, why);
    if (!staged) run.GiveUp();
    const RunEnd finished = run.Finish();
    if (!staged || RunEndAmount(finished, staged ? 0 : kOneProblem) != 0) {
        const std::string problems = RunProblemText(bar, RunEndLines(finished));
        console.Error(theater.terrainFolder + ": " + (problems.empty() ? why : problems) +
                      "\nNo file of the theater was changed.");
        return kExitWriteFailed;
    }
    bar.Finish();
    console.Line(elevations);
    console.Line("Theater: " + std::to_string(levels) + " levels written with normals and THEATER.MEA" +
                 (placement.inTheater ? std::string(" (") + kGeoreferenceFileName + " kept as it was)"
                                      : std::string(", and ") + kGeoreferenceFileName) +
                 ", in " + theater.terrainFolder);
    return kExitDone;
}

}  // namespace

int ImportElevation(const ElevationImportOptions& options, const ConsoleOutput& console, const RunEnvironment& environment) {
    StartGdal();
    std::optional<TheaterLocation> located = LocateTheaterFor(options.theaterDir, console);
    if (!located) return kExitTheaterRefused;
    ImportRun run(environment, console);
    if (!BeginImportRun(*located, run, console)) return kExitWriteFailed;
    // The levels as the recovery left them.
    located = LocateTheaterFor(options.theaterDir, console);
    if (!located) return kExitTheaterRefused;
    const TheaterLocation& theater = *located;
    const int32_t posts = theater.levelWidths[0];
    std::string why;
    if (posts == 0) {
        console.Error(OffsetFilePath(theater.terrainFolder, 0) + ": its size is no level's: the theater is damaged");
        return kExitTheaterRefused;
    }

    Dataset source = OpenSource(options.source, {options.allowNetwork}, why);
    if (!source) {
        console.Error(options.source + ": " + why);
        return kExitSourceRefused;
    }
    if (GDALGetRasterCount(source.get()) < 1) {
        console.Error(options.source + ": it holds no raster band");
        return kExitSourceRefused;
    }
    if (!BandHoldsHeights(source.get(), why)) {
        console.Error(options.source + ": " + why);
        return kExitSourceRefused;
    }
    if (!SourceByteOrderAccepted(source.get(), options, console)) return kExitSourceRefused;

    std::string recordNote;
    const std::optional<GeoreferenceRecord> record = FittingGeoreference(theater.terrainFolder, posts, recordNote);
    if (!recordNote.empty()) console.Line("Note: " + recordNote + "; the theater is placed anew");
    GridPlacement placement;
    if (!PlaceGrid(source.get(), options, posts, record, placement, why)) {
        console.Error(options.source + ": " + why);
        return options.srs || options.area || options.origin || options.cellSize ? kExitUsage : kExitSourceRefused;
    }
    if (!placement.recordUnused.empty()) {
        console.Line("Note: " + placement.recordUnused + ": the theater is placed anew, and " + kGeoreferenceFileName +
                     " with it");
    }
    if (const std::string refusal = FitRefusal(options, placement); !refusal.empty()) {
        console.Error(options.source + ": " + refusal);
        return kExitSourceRefused;
    }
    ImportPlan plan;
    if (!PlanImport(source.get(), options, placement, plan, why)) {
        console.Error(options.source + ": " + why);
        return kExitSourceRefused;
    }
    const std::string assumedSourceCrs = !placement.assumedSourceCrs.empty() ? placement.assumedSourceCrs
                                         : GDALGetSpatialRef(source.get()) == nullptr && options.srs ? *options.srs
                                                                                                      : "";
    GridCoverage coverage;
    if (!MeasureCoverage(source.get(), placement, assumedSourceCrs, coverage, why)) {
        console.Error(options.source + ": " + why);
        return kExitSourceRefused;
    }
    if (coverage.count == 0) {
        console.Error(options.source + ": " + NoCoverageRefusal(source.get(), options, placement, coverage));
        return kExitSourceRefused;
    }
    SourceRead read;
    if (!PlanSourceRead(source.get(), placement, read, why)) {
        console.Error(options.source + ": " + why);
        return kExitSourceRefused;
    }
    DescribeImport(source.get(), options, placement, plan, console);
    if (const std::string line = SourceReadLine(read); !line.empty()) console.Line(line);
    const std::optional<BandScaling> bandScaling = BandScalingOf(source.get());
    if (const std::string line = ScalingLine(bandScaling, options, VerticalUnitName(plan.unit)); !line.empty()) {
        console.Line(line);
    }
    if (const std::string line = CoverageLine(placement, coverage); !line.empty()) console.Line(line);

    // The theater's level 0 as it is: the posts the source does not cover
    // keep it when the grid is the theater's own, and the run counts what
    // it changes against it.
    ProgressBar& bar = run.bar;
    bar.BeginPhase(0.1);
    TheaterLClass current;
    if (!LoadLevelElevations(theater.terrainFolder, 0, current, run.run.Context(), why) || current.mapWidth != posts) {
        console.Error(LevelFilePath(theater.terrainFolder, 0) + ": " +
                      (why.empty() ? "its width is not its offset file's" : why) +
                      "\nNo file of the theater was changed.");
        return kExitTheaterRefused;
    }

    bar.BeginPhase(0.5);
    WarpRequest request;
    request.placement = &placement;
    request.resampling = plan.resampling;
    if (read.reduced) request.readWidth = read.width, request.readHeight = read.height;
    request.assumedSourceCrs = assumedSourceCrs;
    request.progress = ProgressBar::GdalProgress;
    request.progressData = &bar;
    std::vector<float> warped;
    if (!WarpOntoGrid(source.get(), request, warped, why)) {
        console.Error(options.source + ": " + why);
        return kExitSourceRefused;
    }
    if (!FillCoveredEdges(source.get(), request, coverage, warped, why)) {
        console.Error(options.source + ": " + why);
        return kExitSourceRefused;
    }
    source.reset();
    int64_t coveredWithData = 0;
    for (size_t i = 0; i < warped.size(); ++i) coveredWithData += coverage.covered[i] != 0 && !std::isnan(warped[i]);
    if (coveredWithData == 0) {
        console.Error(options.source + ": it holds no data where it covers the theater (all of its " +
                      Grouped(coverage.count) + " posts there are without data).  Nothing was changed.");
        return kExitSourceRefused;
    }

    // Placed in the theater's own grid, the posts the source does not
    // cover keep their elevations; placed anew, they take --nodata where
    // the warp gives them nothing.
    FeetConversion conversion;
    const BandScaling scaling = ScalingToApply(bandScaling, options);
    conversion.scale = scaling.scale;
    conversion.offset = scaling.offset;
    conversion.feetPerUnit = FeetPerUnit(plan.unit);
    conversion.zRange = options.zRange;
    conversion.nodataFeet = options.nodataFeet;
    ElevationGrid grid;
    // Placed anew, a post whose middle lies beyond the source but whose cell
    // reaches into it takes the warp's value there (on the source's edge).
    int64_t outsideWithoutData = 0, outsideOnEdge = 0;
    if (placement.inTheater) {
        conversion.covered = coverage.covered;
        grid.width = posts;
        grid.values.assign(current.elevations.begin(), current.elevations.end());
    } else {
        for (size_t i = 0; i < warped.size(); ++i) {
            outsideWithoutData += coverage.covered[i] == 0 && std::isnan(warped[i]);
            outsideOnEdge += coverage.covered[i] == 0 && !std::isnan(warped[i]);
        }
    }
    const FeetStatistics statistics = ConvertToFeet(warped, posts, conversion, grid);
    warped = {};
    // Only covered posts take the source's values: the share clamped is of them.
    if (!ClampingAccepted(statistics.clamped, statistics.clampedLow, coverage.count, options, VerticalUnitName(plan.unit),
                          why)) {
        console.Error(options.source + ": " + why);
        return kExitSourceRefused;
    }
    const int64_t changed = ChangedPosts(grid, current);
    current.elevations = {};
    // As ConvertToFeet rounds it (half away from zero, where printf's
    // rounding goes to even).
    const std::string nodata = Grouped(std::lround(options.nodataFeet)) + " ft";
    std::string elevations = "Elevations: " + Grouped(statistics.lowest) + " to " + Grouped(statistics.highest) +
                             " ft; " + Grouped(statistics.clamped) + " posts clamped to 16 bits; " +
                             Grouped(statistics.noData - outsideWithoutData) + " posts without data set to " + nodata;
    if (outsideWithoutData != 0) {
        elevations += "; " + Grouped(outsideWithoutData) + " posts beyond the source set to " + nodata;
    }
    if (outsideOnEdge != 0) {
        elevations += (outsideWithoutData != 0 ? ", " : "; ") + Grouped(outsideOnEdge) +
                      (outsideWithoutData != 0 ? " more" : " posts beyond it") +
                      " on its edge (their cells reach into it) take its values";
    }
    elevations += "\nLevel 0: " + Grouped(changed) + " of " + Grouped(static_cast<int64_t>(posts) * posts) +
                  " posts changed";
    return WriteTheater(grid, elevations, theater, placement, options, run, console);
}

}  // namespace kestrel::landport
