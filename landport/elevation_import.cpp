#include "landport/elevation_import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "console/console.h"
#include "console/run_report.h"
#include "console/stop_notice.h"
#include "console/tool_settings.h"
#include "core/file_commit.h"
#include "core/file_system.h"
#include "core/theater_files.h"
#include "core/worker_pool.h"
#include "landport/byte_order_check.h"
#include "landport/elevation_warp.h"
#include "landport/exit_status.h"
#include "landport/number_text.h"
#include "landport/georeference_record.h"
#include "landport/run_problems.h"
#include "landport/source_checks.h"
#include "landport/source_files.h"
#include "landport/source_reading.h"
#include "landport/theater_location.h"
#include "landtweak/run_commands.h"
#include "os/read_only_file.h"

namespace kestrel::landport {
namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The unit a band names, when it is one of the three a theater can take.
std::optional<VerticalUnit> NamedUnit(const std::string& name) {
    const std::string unit = Lower(name);
    if (unit == "m" || unit == "metre" || unit == "meter" || unit == "metres" || unit == "meters") {
        return VerticalUnit::kMetre;
    }
    if (unit == "ft" || unit == "foot" || unit == "feet" || unit == "international foot") return VerticalUnit::kFoot;
    if (unit == "us survey foot" || unit == "us-ft" || unit == "ftus" || unit == "us_survey_foot") {
        return VerticalUnit::kUsSurveyFoot;
    }
    return std::nullopt;
}

std::string LinearUnitName(OGRSpatialReferenceH crs) {
    char* name = nullptr;
    OSRGetLinearUnits(crs, &name);
    return name != nullptr ? name : "units";
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct ImportPlan {
    VerticalUnit unit = VerticalUnit::kMetre;
    std::string unitSource;  // "from the source", "assumed", "--units"
    Resampling resampling = Resampling::kAverage;
    std::string resamplingWhy;
};

// The unit and resampling, refusing what cannot be imported.
bool PlanImport(GDALDatasetH source, const LandportOptions& options, const GridPlacement& placement,
                ImportPlan& plan, std::string& why) {
    const GDALRasterBandH band = GDALGetRasterBand(source, 1);
    const char* unitType = GDALGetRasterUnitType(band);
    const std::string named = unitType != nullptr ? unitType : "";
    if (!named.empty()) {
        const std::optional<VerticalUnit> unit = NamedUnit(named);
        if (!unit) {
            why = "its unit \"" + named + "\" is none of m, ft and US survey ft";
            return false;
        }
        plan.unit = *unit;
        plan.unitSource = "from the source";
    } else if (options.units) {
        plan.unit = *options.units;
        plan.unitSource = "given";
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
        const double cell = SourceCellSize(source, placement);
        const bool finer = cell > 0 && cell < placement.spacing;
        plan.resampling = finer ? Resampling::kAverage : Resampling::kCubic;
        plan.resamplingWhy = finer ? "a post covers several source cells" : "the source is coarser than the posts";
    }
    return true;
}

// Writes the record through the run's commit, beside the levels.
bool StageGeoreference(const std::string& terrainFolder, const GridPlacement& placement, const RunContext& run,
                       std::string& why) {
    GeoreferenceRecord record;
    record.crsWkt = placement.crs ? WktOf(placement.crs.get()) : "";
    record.originX = placement.originX;
    record.originY = placement.originY;
    record.spacing = placement.spacing;
    record.posts = placement.posts;
    const std::string text = FormatGeoreference(record);
    ReplacingFileWriter writer;
    const bool written = writer.Open(GeoreferencePath(terrainFolder), run) &&
                         writer.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()}) && writer.Commit();
    if (!written) why = std::string(kGeoreferenceFileName) + " cannot be written (" + FileErrorText(writer.Error()) + ")";
    return written;
}

// A 16-bit raw grid that looks byte-swapped is refused unless forced.  True
// when the source may be imported.
bool SourceByteOrderAccepted(GDALDatasetH source, const LandportOptions& options, const ConsoleOutput& console) {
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

// The lines that say what the import is about to do.
void DescribeImport(GDALDatasetH source, const LandportOptions& options, const GridPlacement& placement,
                    const ImportPlan& plan, const ConsoleOutput& console) {
    if (options.units && plan.unitSource == "from the source" && *options.units != plan.unit) {
        console.Line(std::string("Note: --units ") + VerticalUnitName(*options.units) + " is not used: the source says " +
                     VerticalUnitName(plan.unit));
    }
    const SpatialReference sourceCrs = SpatialReferenceOf(source);
    console.Line("Source: " + options.source + ", " + std::to_string(GDALGetRasterXSize(source)) + " x " +
                 std::to_string(GDALGetRasterYSize(source)) + " cells, " +
                 GDALGetDriverShortName(GDALGetDatasetDriver(source)) + ", " +
                 (sourceCrs ? NameOf(sourceCrs.get()) : std::string("no CRS")));
    const std::string posts = std::to_string(placement.posts);
    console.Line("Area: " + placement.how + "; " + posts + " x " + posts + " posts of " + Fixed(placement.spacing, 3) +
                 (placement.crs ? " " + LinearUnitName(placement.crs.get()) : std::string()));
    if (!placement.trueScale) {
        console.Line(placement.scaleRatio > 0
                         ? "Note: the horizontal scale differs from the simulator's: a post spans " +
                               Fixed(1.0 / placement.scaleRatio, 3) + " times its true size"
                         : "Note: the horizontal scale differs from the simulator's (the source's scale is unknown)");
    }
    console.Line(std::string("Unit: ") + VerticalUnitName(plan.unit) + " (" + plan.unitSource + ")" +
                 (options.zRange ? ", a normalised height map from " + Fixed((*options.zRange)[0], 2) + " to " +
                                       Fixed((*options.zRange)[1], 2)
                                 : std::string()));
    console.Line(std::string("Resampling: ") + ResamplingName(plan.resampling) + " (" + plan.resamplingWhy + ")");
}

// Landtweak's commands e, m and n with grid over every level that is there,
// and the georeference record, in one commit: the theater's files are all
// replaced or none.  Landtweak's console lines are kept for an error report.
// elevations: the line that tells the grid's range, printed once the bar is
// done.
int WriteTheater(ElevationGrid grid, const std::string& elevations, const TheaterLocation& theater, const GridPlacement& placement,
                 const LandportOptions& options, const RunEnvironment& environment, ProgressBar& bar,
                 const ConsoleOutput& console) {
    landtweak::RunOptions run = {};
    run.elevationGrid = std::move(grid);
    int levels = 0;
    for (int lod = 0; lod < kLevelCount; ++lod) {
        run.lods[lod] = theater.levelWidths[lod] != 0;
        levels += run.lods[lod] ? 1 : 0;
    }
    run.components.fill(true);
    run.Set(landtweak::Command::kElevation, true);
    run.Set(landtweak::Command::kMea, true);
    run.Set(landtweak::Command::kNormals, true);
    run.terrainDir = theater.terrainFolder;
    run.elevationMethod = options.elevationMethod;
    run.maximumPhi = ClampMaximumPhi(options.maximumPhi);

    // Loading, applying, normals and saving each level, and the MEA.
    bar.BeginPhase(1.0, levels * 4 + 1);
    WorkerPool workers(environment.workers);
    FileCommit commit;
    ConsoleCapture capture;
    RunContext context{&workers, &bar, nullptr, environment.flushToDisk};
    if (BeginRunCommit(commit, ResolvePath(theater.terrainFolder), context) != 0) {
        console.Error(theater.terrainFolder + ": " + ProblemLines(capture, bar));
        return kExitWriteFailed;
    }
    // What became of an interrupted earlier run is worth a line of its own.
    if (std::string recovered = capture.Text(); !recovered.empty()) {
        while (!recovered.empty() && recovered.back() == '\n') recovered.pop_back();
        console.Line("Note: " + recovered);
        capture.Clear();
    }
    context.staging = &commit;
    const StopNotice stopNotice(commit);
    const landtweak::CommandsResult result = landtweak::RunCommands(run, options.elevationMethod, context);
    std::string why;
    bool staged = result.errorNumber == 0 && !result.stoppedEarly;
    if (staged) staged = StageGeoreference(theater.terrainFolder, placement, context, why);
    // The theater is replaced whole or not at all: a level that could not be
    // done leaves every file as it was.
    if (!staged) commit.GiveUp();
    const int32_t commitProblem = FinishRunCommit(commit, staged ? 0 : kOneProblem);
    if (!staged || commitProblem != 0) {
        const std::string problems = ProblemLines(capture, bar);
        console.Error(theater.terrainFolder + ": " + (problems.empty() ? why : problems) +
                      "\nNo file of the theater was changed.");
        return kExitWriteFailed;
    }
    bar.Finish();
    console.Line(elevations);
    console.Line("Theater: " + std::to_string(levels) + " levels written with normals and THEATER.MEA, and " +
                 kGeoreferenceFileName + ", in " + theater.terrainFolder);
    return kExitDone;
}

}  // namespace

int ImportElevation(const LandportOptions& options, const ConsoleOutput& console, const RunEnvironment& environment) {
    StartGdal();
    const std::optional<TheaterLocation> located = LocateTheaterFor(options.theaterDir, console);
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

    GridPlacement placement;
    if (!PlaceGrid(source.get(), options, posts, placement, why)) {
        console.Error(options.source + ": " + why);
        return options.srs || options.area || options.origin ? kExitUsage : kExitSourceRefused;
    }
    ImportPlan plan;
    if (!PlanImport(source.get(), options, placement, plan, why)) {
        console.Error(options.source + ": " + why);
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

    ProgressBar bar(console);
    bar.BeginPhase(0.5);
    WarpRequest request;
    request.placement = &placement;
    request.resampling = plan.resampling;
    if (read.reduced) request.readWidth = read.width, request.readHeight = read.height;
    request.assumedSourceCrs = GDALGetSpatialRef(source.get()) == nullptr && options.srs ? *options.srs : "";
    request.progress = ProgressBar::GdalProgress;
    request.progressData = &bar;
    std::vector<float> warped;
    if (!WarpOntoGrid(source.get(), request, warped, why)) {
        console.Error(options.source + ": " + why);
        return kExitSourceRefused;
    }
    source.reset();

    FeetConversion conversion;
    conversion.scale = ScalingToApply(bandScaling, options).scale;
    conversion.offset = ScalingToApply(bandScaling, options).offset;
    conversion.feetPerUnit = FeetPerUnit(plan.unit);
    conversion.zRange = options.zRange;
    conversion.nodataFeet = options.nodataFeet;
    ElevationGrid grid;
    const FeetStatistics statistics = ConvertToFeet(warped, posts, conversion, grid);
    warped = {};
    if (!ClampingAccepted(statistics.clamped, static_cast<int64_t>(posts) * posts, options, VerticalUnitName(plan.unit),
                          why)) {
        console.Error(options.source + ": " + why);
        return kExitSourceRefused;
    }
    const std::string elevations = "Elevations: " + Grouped(statistics.lowest) + " to " +
                                   Grouped(statistics.highest) + " ft; " + Grouped(statistics.clamped) +
                                   " posts clamped to 16 bits; " + Grouped(statistics.noData) +
                                   " posts without data set to " + Fixed(options.nodataFeet, 0) + " ft";
    return WriteTheater(std::move(grid), elevations, theater, placement, options, environment, bar, console);
}

}  // namespace kestrel::landport
