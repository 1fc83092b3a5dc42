#include "landtweak/component_files.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "formats/byte_order.h"
#include "console/console.h"
#include "console/tool_settings.h"
#include "core/error_amounts.h"
#include "core/file_system.h"
#include "core/progress.h"
#include "core/raw_grid_file.h"
#include "os/read_only_file.h"

namespace kestrel::landtweak {
namespace {

// Both directions depend on these values: bytesPerPost gives the bytes an import needs, and
// elementBytes turns a file size back into a width. The two must stay consistent with what
// WriteComponent emits.
struct ComponentInfo {
    const char* label;      // as in "*Saving L%d <label> file (...)"
    const char* namePrefix; // "Theater.t", followed by the level digit
    int elementBytes;       // the element size that divides the file size in the size check
    int bytesPerPost;       // bytes of the file per post
};

ComponentInfo InfoOf(Component component) {
    switch (component) {
        case Component::kTiles: return {"Tile Offset", "Theater.t", 4, 4};
        case Component::kElevations: return {"Elevation", "Theater.e", 2, 2};
        case Component::kPalette: return {"Palette Offset", "Theater.p", 1, 1};
        case Component::kTheta: return {"Normal theta (X1)", "Theater.1x", 1, 1};
        case Component::kPhi: return {"Normal phi (X2)", "Theater.2x", 1, 1};
        case Component::kThetaPhi: return {"Normal theta-phi combined", "Theater.xx", 2, 2};
    }
    // Reached for a value outside the enumeration. The sizes are 1 rather than 0 so that
    // ComponentWidthForSize does not divide by zero.
    return {"", "", 1, 1};
}

// The progress of the x component: after row r of W rows, ceil(100 r / d)
// in single precision, d being W - 1 on export and W on import.
int RowPercent(int32_t row, int32_t divisor) { return ProgressPercent(row, divisor); }

// Writes the component through the writer; false when a write fails.
bool WriteComponent(const TheaterLClass& level, Component component, ReplacingFileWriter& writer,
                    const RunContext& run) {
    const int32_t width = level.mapWidth;
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    const size_t posts = w * w;
    switch (component) {
        case Component::kPalette: return writer.Write({level.paletteOffsets.data(), posts});
        case Component::kTheta: return writer.Write({level.normalTheta.data(), posts});
        case Component::kPhi: return writer.Write({level.normalPhi.data(), posts});
        case Component::kTiles: {
            std::vector<uint8_t> row(4 * w);
            for (size_t r = 0; r < w; ++r) {
                const int32_t* tiles = level.tileOffsets.data() + r * w;
                for (size_t c = 0; c < w; ++c) StoreLE32(row.data() + 4 * c, static_cast<uint32_t>(tiles[c]));
                if (!writer.Write(row)) return false;
            }
            return true;
        }
        case Component::kElevations: {
            std::vector<uint8_t> row(2 * w);
            for (size_t r = 0; r < w; ++r) {
                const int16_t* heights = level.elevations.data() + r * w;
                for (size_t c = 0; c < w; ++c) StoreLE16(row.data() + 2 * c, static_cast<uint16_t>(heights[c]));
                if (!writer.Write(row)) return false;
            }
            return true;
        }
        case Component::kThetaPhi: {
            std::vector<uint8_t> row(2 * w);
            for (size_t r = 0; r < w; ++r) {
                const uint8_t* theta = level.normalTheta.data() + r * w;
                const uint8_t* phi = level.normalPhi.data() + r * w;
                for (size_t c = 0; c < w; ++c) {
                    row[2 * c] = theta[c];
                    row[2 * c + 1] = phi[c];
                }
                if (!writer.Write(row)) return false;
                // The export's progress has always been shown as a heading, unlike the import's.
                run.Report(ReportRole::kHeading, "%3d%%\r", RowPercent(static_cast<int32_t>(r), width - 1));
            }
            return true;
        }
    }
    return false;
}

// Puts the bytes of a completely read component file into the level.
void StoreComponent(TheaterLClass& level, Component component, const uint8_t* bytes, const RunContext& run) {
    const int32_t width = level.mapWidth;
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    const size_t posts = w * w;
    // A level without posts has no storage: memcpy must not see its null.
    if (posts == 0) return;
    switch (component) {
        case Component::kTiles:
            for (size_t i = 0; i < posts; ++i) level.tileOffsets[i] = static_cast<int32_t>(LoadLE32(bytes + 4 * i));
            break;
        case Component::kElevations:
            for (size_t i = 0; i < posts; ++i) level.elevations[i] = static_cast<int16_t>(LoadLE16(bytes + 2 * i));
            break;
        case Component::kPalette: std::memcpy(level.paletteOffsets.data(), bytes, posts); break;
        case Component::kTheta: std::memcpy(level.normalTheta.data(), bytes, posts); break;
        case Component::kPhi: std::memcpy(level.normalPhi.data(), bytes, posts); break;
        case Component::kThetaPhi:
            for (size_t r = 0; r < w; ++r) {
                const uint8_t* row = bytes + 2 * r * w;
                uint8_t* theta = level.normalTheta.data() + r * w;
                uint8_t* phi = level.normalPhi.data() + r * w;
                for (size_t c = 0; c < w; ++c) {
                    theta[c] = row[2 * c];
                    phi[c] = row[2 * c + 1];
                }
                run.Progress(RowPercent(static_cast<int32_t>(r), width));
            }
            break;
    }
}

// All five arrays are tested even when one component is moved, so a single short array refuses
// every component. Larger arrays are accepted.
bool LevelHoldsArrays(const TheaterLClass& level) {
    const size_t posts = level.PostCount();
    return level.tileOffsets.size() >= posts && level.elevations.size() >= posts &&
           level.paletteOffsets.size() >= posts && level.normalTheta.size() >= posts && level.normalPhi.size() >= posts;
}

}  // namespace

std::string ComponentFileName(Component component, int32_t lod) {
    return InfoOf(component).namePrefix + std::to_string(lod);
}

int64_t ComponentFileBytes(Component component, int32_t width) {
    // The product is formed in 64 bits: a width of 32768 needs 4 x 2^30 = 4294967296 bytes for
    // tile offsets, which no longer fits 32 bits.
    const int64_t w = width > 0 ? width : 0;
    return InfoOf(component).bytesPerPost * w * w;
}

int64_t ComponentWidthForSize(Component component, int64_t fileSize) {
    // Both the division and the root drop their fractions, so a range of sizes gives the same
    // width. For elevations, 131072 bytes give 65536 and width 256, and so does every size up to
    // 132097; 132098 bytes give 257.
    const int64_t quotient = fileSize / InfoOf(component).elementBytes;
    // An empty file or a negative size gives width 0 and keeps a negative number out of the square
    // root.
    if (quotient <= 0) return 0;
    return static_cast<int64_t>(std::sqrt(static_cast<float>(quotient)));
}

int32_t ExportComponent(const TheaterLClass& level, Component component, const std::string& folder,
                        const RunContext& run) {
    const ComponentInfo info = InfoOf(component);
    const std::string name = ComponentFileName(component, level.lod);
    run.Report(ReportRole::kHeading, "*Saving L%d %s file (%s)...\n", level.lod, info.label, name.c_str());
    const std::string path = JoinPath(folder, name);

    ReplacingFileWriter writer;
    bool written = writer.Open(path, run);
    if (written) {
        written = LevelHoldsArrays(level) && WriteComponent(level, component, writer, run) && writer.Commit();
    }
    if (!written) {
        run.ReportProblem(Problem{.kind = ProblemKind::kCannotWrite, .file = path, .reason = writer.Error()});
        return kOneProblem;
    }
    run.Report(ReportRole::kDone, "*Done\n");
    return 0;
}

int32_t ImportComponent(TheaterLClass& level, Component component, const std::string& folder,
                        const RunContext& run) {
    const ComponentInfo info = InfoOf(component);
    const std::string name = ComponentFileName(component, level.lod);
    run.Report(ReportRole::kHeading, "*Reading L%d %s file (%s)...\n", level.lod, info.label, name.c_str());
    const std::string path = JoinPath(folder, name);

    if (!FileExists(path)) {
        if (NameExists(path)) {
            // There, but a folder, a pipe or a device: never read from it.
            run.ReportProblem(Problem{.kind = ProblemKind::kCannotRead, .file = path, .reason = kFileNotRegular,
                                      .detail = "*Could not read " + path + ": not a regular file.\n"});
        } else {
            run.ReportProblem(Problem{.kind = ProblemKind::kCannotRead, .file = path, .reason = ENOENT,
                                      .detail = "*File " + path + " couldn't be found.\n"});
        }
        return kOneProblem;
    }
    // The width check of the file size, and (where single precision lets
    // a file a few bytes short pass it) the file must hold every byte read.
    const int64_t size = GetFileSize(path);
    const int64_t needed = ComponentFileBytes(component, level.mapWidth);
    if (ComponentWidthForSize(component, size) != level.mapWidth || size < needed || !LevelHoldsArrays(level)) {
        run.ReportProblem(Problem{.kind = ProblemKind::kWrongSize, .file = path, .detail = "*The size of " + path +
                                  " is not correct.\n", .size = size, .expected = needed});
        return kOneProblem;
    }

    // The whole file is read before the level is touched, so a file that
    // ends early changes nothing.
    LevelArray<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(needed));
    } catch (const std::bad_alloc&) {
        PrintAllocationFailure();
        return kOneProblem;
    } catch (const std::length_error&) {
        PrintAllocationFailure();
        return kOneProblem;
    }
    if (!ReadFileRange(path, 0, bytes)) {
        run.ReportProblem(Problem{.kind = ProblemKind::kCannotRead, .file = path,
                                  .detail = "*Could not read all of " + path + ".\n"});
        return kOneProblem;
    }
    StoreComponent(level, component, bytes.data(), run);
    run.Report(ReportRole::kDone, "*Done\n");
    level.modified = true;
    return 0;
}

int32_t ExportSelectedComponents(const TheaterLClass& level, const RunOptions& options, const RunContext& run) {
    int32_t amount = 0;
    for (int c = 0; c < kComponentCount; ++c) {
        const auto component = static_cast<Component>(c);
        if (options.Has(component)) amount += ExportComponent(level, component, options.outDir.value_or("."), run);
    }
    return amount;
}

int32_t ImportSelectedComponents(TheaterLClass& level, const RunOptions& options, const RunContext& run) {
    int32_t amount = 0;
    for (int c = 0; c < kComponentCount; ++c) {
        const auto component = static_cast<Component>(c);
        if (options.Has(component)) amount += ImportComponent(level, component, options.inDir.value_or("."), run);
    }
    return amount;
}

ElevationFileResult ReadElevationFile(const std::string& path, ElevationGrid& grid, const RunContext& run) {
    grid.width = 0;
    const auto readingLine = [&run](int32_t width) {
        run.Report(ReportRole::kReading, "Reading Elevation Data file (MapWidth %d)...\n", width);
    };
    const RawGridRead read = ReadRawGridFile(ResolvePath(path), {}, grid.values, readingLine);
    switch (read.status) {
        case RawGridStatus::kRead:
            break;
        case RawGridStatus::kCannotOpen:
            // A file that cannot be opened reads as an empty grid.
            readingLine(0);
            break;
        case RawGridStatus::kWidthRefused:  // no limits were set
        case RawGridStatus::kNoMemory:
            return ElevationFileResult::kNoMemory;
        case RawGridStatus::kReadFailed:
            run.ReportProblem(Problem{.kind = ProblemKind::kCannotRead, .file = path,
                                      .detail = "*Could not read all of " + path + ".\n"});
            return ElevationFileResult::kReadFailed;
    }
    run.Report(ReportRole::kDone, "Done\n");
    grid.width = read.width;
    return ElevationFileResult::kRead;
}

}  // namespace kestrel::landtweak
