#include "landport/component_vrt.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include <ogr_srs_api.h>

#include "core/file_system.h"
#include "core/open_theater.h"
#include "core/theater_files.h"
#include "landport/exit_status.h"
#include "landport/export_files.h"
#include "landport/gdal_library.h"
#include "landport/level_grid.h"
#include "landport/number_text.h"
#include "landport/theater_location.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"

namespace kestrel::landport {
namespace {

// File names and CRS text become element content, where a raw & or < would break the XML.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// Seventeen significant digits bring a double back exactly when it is read, so the geotransform
// loses nothing; Number below is used for messages.
std::string Exact(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Splits at separators and drops empty parts, so "/a//b/" gives a and b. The leading separator is
// lost too, which is why NameFromVrt compares the first characters of both paths separately.
std::vector<std::string> PartsOf(const std::string& path) {
    std::vector<std::string> parts(1);
    for (const char c : path) {
        if (platform::IsSeparator(c)) {
            if (!parts.back().empty()) parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.back().empty()) parts.pop_back();
    return parts;
}

// The file's path as the VRT names it: relative to the VRT's folder (so
// that the pair can be moved together), or absolute where no relative path
// leads there (another drive).
struct SourceName {
    std::string path;
    bool relative = false;
};

SourceName NameFromVrt(const std::string& source, const std::string& vrt) {
    const std::optional<std::string> file = RealPath(source);
    const std::optional<std::string> vrtFile = RealPath(vrt);
    if (!file || !vrtFile) return {source, false};
    const std::vector<std::string> to = PartsOf(*file);
    const std::vector<std::string> from = PartsOf(FolderOf(*vrtFile));
    // Paths that start apart (C: and D:, or \\server) have no relative path.
    const bool sameStart = !to.empty() && !from.empty() && to[0] == from[0] &&
                           platform::IsSeparator((*file)[0]) == platform::IsSeparator((*vrtFile)[0]);
    if (!sameStart) return {*file, false};
    // For /d/a/x.e2 and a VRT in /d/b only d is shared, which gives one "../" and then "a/x.e2".
    // The bound common + 1 < to.size() keeps the file's own name out of the count, so the relative
    // path always ends with it.
    size_t common = 0;
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
    std::string relative;
    for (size_t i = common; i < from.size(); ++i) relative += "../";
    for (size_t i = common; i < to.size(); ++i) relative += to[i] + (i + 1 < to.size() ? "/" : "");
    return {relative, true};
}

// Theater.e0 .. Theater.e5 (any name ending in .e0 to .e5) are levels 0
// to 5; a file named otherwise is taken for level 0, whatever digit its
// name ends in (dem_2015 is no level 5).
int LevelOfName(const std::string& name) {
    const size_t n = name.size();
    if (n < 3 || name[n - 3] != '.' || (name[n - 2] != 'e' && name[n - 2] != 'E')) return 0;
    const char last = name[n - 1];
    return last >= '0' && last <= '5' ? last - '0' : 0;
}

// The record of the file's folder, or of the terrain folder inside it.
std::optional<GeoreferenceRecord> RecordBeside(const std::string& file, int32_t levelZeroWidth, std::string& from,
                                               std::string& note) {
    const std::string folder = FolderOf(file);
    for (const std::string& candidate : {folder, TerrainFolderOf(folder)}) {
        // The first folder that has a record decides. If that record does not fit, the second
        // folder is not tried.
        if (!NameExists(GeoreferencePath(candidate))) continue;
        from = GeoreferencePath(candidate);
        return FittingGeoreference(candidate, levelZeroWidth, note);
    }
    return std::nullopt;
}

std::string SrsElement(const std::string& wkt) {
    // An empty result means that GDAL cannot read the CRS, and the caller refuses the file on it.
    // The axis mapping is written out so that a reader pairs x and y with the CRS's axes as this
    // object does.
    const SpatialReference crs = SpatialReferenceFromUser(wkt);
    if (!crs) return {};
    int count = 0;
    const int* mapping = OSRGetDataAxisToSRSAxisMapping(crs.get(), &count);
    std::string axes;
    for (int i = 0; i < count; ++i) axes += (i > 0 ? "," : "") + std::to_string(mapping[i]);
    return "  <SRS dataAxisToSRSAxisMapping=\"" + axes + "\">" + Escaped(wkt) + "</SRS>\n";
}

}  // namespace

int WriteComponentVrt(const ComponentVrtOptions& options, const ConsoleOutput& console, const RunEnvironment& environment) {
    StartGdal();
    if (IsTheaterFileName(FileNameOf(options.output))) {
        console.Error(options.output + ": " + FileNameOf(options.output) +
                      " is the name of a theater's own file, which the VRT would replace: give it another name");
        return kExitUsage;
    }
    const std::string source = ResolvePath(options.source);
    const FileKind kind = KindOfFile(source);
    if (kind != FileKind::kRegular) {
        console.Error(options.source + ": " +
                      (kind == FileKind::kMissing ? std::string("does not exist") : "is " + FileKindText(kind)));
        return kExitSourceRefused;
    }
    // Written under the file's own name (or another path to it), the VRT
    // would replace the very elevations it opens.
    if (const std::optional<std::string> output = RealPath(options.output); output && *output == RealPath(source)) {
        console.Error(options.output + ": is " + options.source +
                      " itself, which the VRT would replace: give the VRT another name");
        return kExitUsage;
    }
    if (const std::string refusal = ExistingOutputRefusal(options.output, options.output, options.overwrite);
        !refusal.empty()) {
        console.Error(refusal);
        return kExitUsage;
    }
    const int64_t size = GetFileSize(source);
    if (size < 0) {
        console.Error(options.source + ": cannot be read");
        return kExitSourceRefused;
    }
    // Two bytes a post, as many rows as columns.
    const int64_t posts = size / 2;
    int64_t width = static_cast<int64_t>(std::llround(std::sqrt(static_cast<double>(posts))));
    while (width * width > posts) --width;
    while ((width + 1) * (width + 1) <= posts) ++width;
    if (size == 0 || size % 2 != 0 || width * width != posts || width > (1 << 20)) {
        console.Error(options.source + ": its " + std::to_string(size) +
                      " bytes are no square grid of 16-bit posts (width x width x 2 bytes)");
        return kExitSourceRefused;
    }
    const int lod = LevelOfName(FileNameOf(source));

    std::string recordPath, note;
    const std::optional<GeoreferenceRecord> record =
        RecordBeside(source, static_cast<int32_t>(width << lod), recordPath, note);
    if (!note.empty()) console.Error("warning: " + note + "; the VRT is a local grid");
    const LevelGeoreference placed = GeoreferenceOfLevel(record, lod, static_cast<int32_t>(width));
    const std::string srs = placed.crsWkt.empty() ? std::string() : SrsElement(placed.crsWkt);
    if (!placed.crsWkt.empty() && srs.empty()) {
        console.Error(recordPath + ": GDAL does not know its CRS");
        return kExitSourceRefused;
    }

    // The file's rows run south to north: GDAL starts at its last row and
    // steps back one row at a time, so that row 0 of the raster is north.
    const SourceName name = NameFromVrt(source, options.output);
    const int64_t rowBytes = width * 2;
    std::string text = "<VRTDataset rasterXSize=\"" + std::to_string(width) + "\" rasterYSize=\"" +
                       std::to_string(width) + "\">\n";
    text += srs;
    text += "  <GeoTransform>";
    for (int i = 0; i < 6; ++i) text += (i > 0 ? ", " : "") + Exact(placed.transform[i]);
    text += "</GeoTransform>\n";
    text += "  <VRTRasterBand dataType=\"Int16\" band=\"1\" subClass=\"VRTRawRasterBand\">\n";
    text += "    <UnitType>ft</UnitType>\n";
    text += "    <SourceFilename relativeToVRT=\"" + std::string(name.relative ? "1" : "0") + "\">" +
            Escaped(name.path) + "</SourceFilename>\n";
    text += "    <ImageOffset>" + std::to_string((width - 1) * rowBytes) + "</ImageOffset>\n";
    text += "    <PixelOffset>2</PixelOffset>\n";
    text += "    <LineOffset>" + std::to_string(-rowBytes) + "</LineOffset>\n";
    text += "    <ByteOrder>LSB</ByteOrder>\n";
    text += "  </VRTRasterBand>\n";
    text += "</VRTDataset>\n";

    // Said as the exports say it.
    if (const std::string why = OutputFileProblem(options.output); !why.empty()) {
        console.Error(options.output + ": cannot be written: " + why);
        return kExitWriteFailed;
    }
    ReplacingFileWriter writer;
    const RunContext run{nullptr, nullptr, nullptr, environment.flushToDisk};
    if (!writer.Open(options.output, run) ||
        !writer.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()}) || !writer.Commit()) {
        console.Error(options.output + ": cannot be written (" + FileErrorText(writer.Error()) + ")");
        return kExitWriteFailed;
    }

    console.Line("VRT: " + options.output + " opens " + options.source + " as level " + std::to_string(lod) + ", " +
                 std::to_string(width) + " x " + std::to_string(width) + " posts of Int16 feet, north up");
    if (placed.local) {
        console.Line("Local grid (no usable " + std::string(kGeoreferenceFileName) + " beside it): origin 0 0, " +
                     Number(placed.spacing) + " ft a post, no CRS");
    } else {
        console.Line("Georeferenced by " + recordPath + ": " + CrsNameOf(placed.crsWkt) + ", " +
                     Number(placed.spacing) + " " + CrsUnitsOf(placed.crsWkt) + " a post");
    }
    return kExitDone;
}

}  // namespace kestrel::landport
