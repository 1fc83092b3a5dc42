#include "landport/elevation_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/file_system.h"
#include "core/open_theater.h"
#include "core/theater_files.h"
#include "core/worker_pool.h"
#include "landport/exit_status.h"
#include "landport/export_files.h"
#include "landport/gdal_library.h"
#include "landport/level_grid.h"
#include "landport/number_text.h"
#include "landport/raster_output.h"
#include "landport/theater_location.h"
#include "landport/theater_words.h"

namespace kestrel::landport {
namespace {

enum class Format { kGeoTiff, kPng, kAsciiGrid };

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 may have.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

const char* DriverName(Format format) {
    switch (format) {
        case Format::kGeoTiff: return "GTiff";
        case Format::kPng: return "PNG";
        case Format::kAsciiGrid: return "AAIGrid";
    }
    return "GTiff";
}

// The format --of names, or else OUTPUT's extension.
bool ChooseFormat(const ElevationExportOptions& options, Format& format, std::string& why) {
    if (options.format) {
        for (Format candidate : {Format::kGeoTiff, Format::kPng, Format::kAsciiGrid}) {
            if (Lower(*options.format) == Lower(DriverName(candidate))) {
                format = candidate;
                return true;
            }
        }
        why = "--of: \"" + *options.format + "\" is none of GTiff, PNG and AAIGrid";
        return false;
    }
    const size_t dot = options.output.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : Lower(options.output.substr(dot));
    if (extension == ".tif" || extension == ".tiff") {
        format = Format::kGeoTiff;
    } else if (extension == ".png") {
        format = Format::kPng;
    } else if (extension == ".asc") {
        format = Format::kAsciiGrid;
    } else {
        why = options.output + ": its extension names no format (.tif, .png, .asc): give --of";
        return false;
    }
    return true;
}

// The raster of one band in memory, with the values of the format.
struct MemoryRaster {
    Dataset dataset;
    std::string valueText;  // "Int16 in ft", "UInt16: 0 is -100 ft, 65535 is 900 ft", ...
    // Posts that fell outside --z-range; it stays 0 without that option.
    int64_t clamped = 0;
};

// Rows are handed over north first: the level's last row becomes row 0.
template <class T>
bool WriteNorthUp(GDALRasterBandH band, const std::vector<T>& values, int32_t width, GDALDataType type) {
    // The pointer starts at the last row and the negative line spacing walks back. With a width of
    // 3, raster row 0 comes from index 6, row 1 from 3 and row 2 from 0. Both factors are size_t,
    // so the product does not overflow an int32_t on wide levels. GDAL takes a non-const buffer
    // for reading and writing alike, hence the const_cast; GF_Write only reads from it.
    const size_t lastRow = static_cast<size_t>(width - 1) * static_cast<size_t>(width);
    return GDALRasterIOEx(band, GF_Write, 0, 0, width, width, const_cast<T*>(values.data() + lastRow), width, width,
                          type, sizeof(T), -static_cast<GSpacing>(sizeof(T)) * width, nullptr) == CE_None;
}

// Metres unless --units ft asks for feet: a GIS tool that drops the band's
// unit then still reads the heights right, as metres are what it assumes.
bool InMetres(const ElevationExportOptions& options) {
    return options.units.value_or(VerticalUnit::kMetre) == VerticalUnit::kMetre;
}

bool BuildRaster(const TheaterLClass& level, Format format, const ElevationExportOptions& options, MemoryRaster& raster,
                 std::string& why) {
    const int32_t width = level.mapWidth;
    const bool metres = InMetres(options);
    const double perFoot = metres ? kMetresPerFoot : 1.0;
    const char* unit = metres ? "m" : "ft";
    const std::vector<int16_t> feet(level.elevations.begin(), level.elevations.end());

    GDALDataType type = GDT_Int16;
    std::vector<uint16_t> unsigned16;
    std::vector<float> float32;
    std::vector<double> float64;
    if (format == Format::kPng) {
        type = GDT_UInt16;
        unsigned16.resize(feet.size());
        if (options.zRange) {
            const auto [low, high] = *options.zRange;
            for (size_t i = 0; i < feet.size(); ++i) {
                const double scaled = std::round((feet[i] * perFoot - low) / (high - low) * 65535.0);
                if (scaled < 0 || scaled > 65535) ++raster.clamped;
                unsigned16[i] = static_cast<uint16_t>(std::clamp(scaled, 0.0, 65535.0));
            }
            raster.valueText = "UInt16: 0 is " + Number(low) + " " + unit + ", 65535 is " + Number(high) + " " + unit;
        } else {
            for (size_t i = 0; i < feet.size(); ++i) {
                unsigned16[i] = static_cast<uint16_t>(std::lround(feet[i] * perFoot));
            }
            raster.valueText = std::string("UInt16 in ") + unit;
        }
    } else if (metres && format == Format::kAsciiGrid) {
        // A whole number of feet is a metre value of at most four decimals:
        // written from doubles, the text holds it exactly.
        type = GDT_Float64;
        float64.resize(feet.size());
        for (size_t i = 0; i < feet.size(); ++i) float64[i] = feet[i] * kMetresPerFoot;
        raster.valueText = "in m, exact to 4 decimals";
    } else if (metres) {
        type = GDT_Float32;
        float32.resize(feet.size());
        for (size_t i = 0; i < feet.size(); ++i) float32[i] = static_cast<float>(feet[i] * kMetresPerFoot);
        raster.valueText = "Float32 in m";
    } else {
        raster.valueText = "Int16 in ft";
    }

    raster.dataset.reset(GDALCreate(GDALGetDriverByName("MEM"), "", width, width, 1, type, nullptr));
    if (!raster.dataset) {
        why = "no memory for a raster of " + std::to_string(width) + " x " + std::to_string(width) + " posts";
        return false;
    }
    const GDALRasterBandH band = GDALGetRasterBand(raster.dataset.get(), 1);
    const bool filled = type == GDT_UInt16    ? WriteNorthUp(band, unsigned16, width, type)
                        : type == GDT_Float32 ? WriteNorthUp(band, float32, width, type)
                        : type == GDT_Float64 ? WriteNorthUp(band, float64, width, type)
                                              : WriteNorthUp(band, feet, width, type);
    if (!filled) {
        why = LastGdalError();
        return false;
    }
    GDALSetRasterUnitType(band, unit);
    if (format == Format::kPng && options.zRange) {
        // GIS tools that honour a band's scale and offset read the heights
        // themselves (in the band's unit); the PNG keeps them in its .aux.xml.
        const auto [low, high] = *options.zRange;
        GDALSetRasterOffset(band, low);
        GDALSetRasterScale(band, (high - low) / 65535.0);
    }
    return true;
}

std::vector<std::string> CreationOptions(Format format, bool metres) {
    switch (format) {
        // Uncompressed: written at the speed of the disk, and the same bytes
        // from every build of GDAL's compression libraries.
        case Format::kGeoTiff: return {"BIGTIFF=IF_SAFER"};
        // Eight significant digits hold every metre value of a level
        // (-9987.6864 to 9987.3816) exactly, without trailing zeros.
        case Format::kAsciiGrid:
            if (metres) return {"SIGNIFICANT_DIGITS=8"};
            return {};
        case Format::kPng: return {};
    }
    return {};
}

// Files an earlier raster of this name may have left beside it that the new
// one would not replace.
std::vector<std::string> StaleSidecars(const std::string& output, Format format) {
    const std::string name = FileNameOf(output);
    // Bare names, without the folder. For "dem.asc" they are "dem.asc.aux.xml", added to the full
    // name, and "dem.prj", which replaces the extension.
    std::vector<std::string> names = {name + ".aux.xml"};
    if (format == Format::kAsciiGrid) {
        const size_t dot = name.find_last_of('.');
        names.push_back((dot == std::string::npos ? name : name.substr(0, dot)) + ".prj");
    }
    return names;
}

}  // namespace

int ExportElevation(const ElevationExportOptions& options, const ConsoleOutput& console, const RunEnvironment& environment) {
    StartGdal();
    Format format = Format::kGeoTiff;
    std::string why;
    if (!ChooseFormat(options, format, why)) {
        console.Error(why);
        return kExitUsage;
    }
    // With --of, OUTPUT may be named anything: never one of a theater's
    // files (nor may a file written beside it).
    std::vector<std::string> names = StaleSidecars(options.output, format);
    names.insert(names.begin(), FileNameOf(options.output));
    for (const std::string& name : names) {
        if (!IsTheaterFileName(name)) continue;
        console.Error(options.output + ": " + name + " is the name of a theater's own file, which the export would "
                                                     "replace: give it another name");
        return kExitUsage;
    }
    if (options.zRange && format != Format::kPng) {
        console.Error("--z-range is for a 16-bit PNG; a GeoTIFF or ASCII grid holds the heights themselves");
        return kExitUsage;
    }
    if (format == Format::kPng && !options.zRange && !options.units) {
        console.Error(options.output + ": a 16-bit PNG holds whole numbers, and whole metres would round every "
                                       "height by up to 1.64 ft: give --z-range LOW HIGH (in metres; the PNG's "
                                       ".aux.xml keeps the scale and offset), --units ft for whole feet, or write a "
                                       "GeoTIFF");
        return kExitUsage;
    }
    const ExportStart start = StartExport(options.theaterDir, options.output, options.output, options.overwrite, console);
    if (!start.theater) return start.status;
    const OpenedTheater& opened = *start.theater;
    const TheaterLocation& theater = opened.location;
    const int lod = options.level;
    // A pair that is there but no level's is refused by the load below, which
    // says what is wrong with it.
    if (opened.levels[static_cast<size_t>(lod)].files == LevelFiles::kNone) {
        console.Error(NoLevelText(opened, lod));
        return kExitTheaterRefused;
    }
    if (opened.journalWaits) console.Error(JournalWaitsWarning(opened, "the level"));

    WorkerPool workers(environment.workers);
    ProgressBar bar(console);
    bar.BeginPhase(0.3);
    TheaterLClass level;
    if (!LoadLevelElevations(theater.terrainFolder, lod, level, RunContext{&workers, &bar, nullptr, false}, why)) {
        console.Error(LevelFilePath(theater.terrainFolder, lod) + ": " + why);
        return kExitTheaterRefused;
    }
    const int32_t width = level.mapWidth;
    const ElevationRange range = RangeOf(level);

    std::string note;
    std::optional<GeoreferenceRecord> record;
    if (opened.levels[0].width != 0) record = FittingGeoreference(opened, note);
    if (!note.empty()) console.Error("warning: " + note + "; the raster is a local grid");
    LevelGeoreference placed = GeoreferenceOfLevel(record, lod, width);

    if (format == Format::kPng && !options.zRange && range.lowest < 0) {
        console.Error(options.output + ": level " + std::to_string(lod) + " has elevations down to " +
                      std::to_string(range.lowest) +
                      " ft, below what an unsigned 16-bit PNG holds: give --z-range LOW HIGH (LOW becomes 0 and "
                      "HIGH 65535), or write a GeoTIFF");
        return kExitUsage;
    }
    MemoryRaster raster;
    if (!BuildRaster(level, format, options, raster, why)) {
        console.Error(options.output + ": " + why);
        return kExitWriteFailed;
    }
    level.elevations = {};
    if (placed.local && InMetres(options)) {
        // A local grid in the unit of its heights, so that slopes come out
        // right in GIS.
        for (double& term : placed.transform) term *= kMetresPerFoot;
        placed.spacing *= kMetresPerFoot;
    }
    GDALSetGeoTransform(raster.dataset.get(), placed.transform);
    if (!placed.crsWkt.empty()) {
        const SpatialReference crs = SpatialReferenceFromUser(placed.crsWkt);
        if (!crs) {
            console.Error(GeoreferencePath(theater.terrainFolder) + ": GDAL does not know its CRS");
            return kExitTheaterRefused;
        }
        GDALSetSpatialRef(raster.dataset.get(), crs.get());
    }

    bar.BeginPhase(1.0);
    RasterOutputRequest request;
    request.driver = GDALGetDriverByName(DriverName(format));
    request.creationOptions = CreationOptions(format, InMetres(options));
    request.staleSidecars = StaleSidecars(options.output, format);
    request.flushToDisk = environment.flushToDisk;
    request.progress = ProgressBar::GdalProgress;
    request.progressData = &bar;
    std::vector<ClearedExport> cleared;
    request.cleared = &cleared;
    if (request.driver == nullptr) {
        console.Error(options.output + ": this GDAL has no " + DriverName(format) + " driver");
        return kExitWriteFailed;
    }
    const bool written = WriteRasterSafely(raster.dataset.get(), options.output, request, why);
    if (written) bar.Finish();
    ReportClearedExports(cleared, console);
    if (!written) {
        console.Error(options.output + ": cannot be written: " + why);
        return kExitWriteFailed;
    }

    console.Line("Level " + std::to_string(lod) + ": " + std::to_string(width) + " x " + std::to_string(width) +
                 " posts, " + std::to_string(range.lowest) + " to " + std::to_string(range.highest) +
                 " ft, written to " + options.output + " (" + DriverName(format) + ", " + raster.valueText + ")" +
                 (raster.clamped != 0 ? "; " + std::to_string(raster.clamped) + " posts clamped to the z-range" : ""));
    if (placed.local) {
        console.Line("Local grid (the theater has no usable " + std::string(kGeoreferenceFileName) + "): origin 0 0, " +
                     Number(placed.spacing) + (InMetres(options) ? " m" : " ft") + " a post, no CRS");
    } else {
        console.Line("Georeferenced: " + CrsNameOf(placed.crsWkt) + ", south-west corner " +
                     Number(placed.transform[0]) + " " + Number(placed.transform[3] + placed.transform[5] * width) +
                     ", " + Number(placed.spacing) + " " + CrsUnitsOf(placed.crsWkt) + " a post");
    }
    return kExitDone;
}

}  // namespace kestrel::landport
