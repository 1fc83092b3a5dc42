#include "landport/fartiles_export.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include "core/file_commit.h"
#include "core/file_system.h"
#include "core/open_theater.h"
#include "core/theater_files.h"
#include "core/theater_level.h"
#include "core/worker_pool.h"
#include "formats/dds_image.h"
#include "formats/far_tile_file.h"
#include "landport/exit_status.h"
#include "landport/export_files.h"
#include "landport/fartiles_atlas.h"
#include "landport/gdal_library.h"
#include "landport/theater_location.h"
#include "landport/theater_words.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"

namespace kestrel::landport {
namespace {

constexpr int kFarTileLevels[] = {3, 4, 5};
constexpr const char* kTableName = "fartiles.csv";
// zlib's level for the PNG atlases, GDAL's default: on far tiles it gives
// files a third smaller than the fast levels 1 to 3 for a third more time.
constexpr const char* kPngZlibLevel = "ZLEVEL=6";

// One far-tile file of the theater, open for reading.
struct Source {
    std::string path;
    std::string stem;  // "Fartiles" or "FartilesN": the start of its atlases' names
    bool night = false;
    FarTileFile layout;
    ReadOnlyFile file;
};

enum class Opened { kOpened, kMissing, kRefused };

Opened OpenSource(const std::string& path, Source& source, std::string& why) {
    source.path = path;
    const std::string resolved = ResolvePath(path);
    const FileKind kind = KindOfFile(resolved);
    if (kind == FileKind::kMissing) return Opened::kMissing;
    if (kind != FileKind::kRegular) {
        why = "is " + FileKindText(kind) + ", not a far-tile file";
        return Opened::kRefused;
    }
    if (!source.file.Open(resolved)) {
        why = "cannot be read: " + FileErrorText(source.file.Error());
        return Opened::kRefused;
    }
    uint8_t header[kDdsHeaderSize] = {};
    const int64_t size = source.file.Size();
    const size_t available = static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(kDdsHeaderSize)));
    if (!source.file.ReadAt(0, std::span<uint8_t>(header, available))) {
        why = "cannot be read: " + FileErrorText(source.file.Error());
        return Opened::kRefused;
    }
    if (!ParseFarTileFileHeader(std::span<const uint8_t>(header, available), size, source.layout, why)) {
        return Opened::kRefused;
    }
    return Opened::kOpened;
}

// The far tiles a level's posts name, each once, in ascending order.
bool LevelTiles(const std::string& terrainFolder, int lod, const RunContext& run, std::vector<int32_t>& tiles,
                std::string& why) {
    TheaterLClass level;
    if (!LoadTheaterLevel(terrainFolder, lod, level, run, why)) return false;
    tiles.assign(level.tileOffsets.begin(), level.tileOffsets.end());
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    return true;
}

// One atlas file to write, and what its worker made of it.
struct Atlas {
    const Source* source = nullptr;
    int level = 0;
    AtlasPlan plan;
    std::span<const int32_t> tiles;  // the plan's far-tile numbers
    std::string name;
    ReplacingFileWriter writer;
    // Filled on a worker.
    std::vector<uint8_t> bytes;
    std::string failure;
    bool readFailed = false;
};

std::string AtlasName(const Source& source, int level, size_t index, size_t atlases, bool png) {
    std::string name = source.stem + "_L" + std::to_string(level);
    if (atlases > 1 && index > 0) name += "_" + std::to_string(index + 1);
    return name + (png ? ".png" : ".dds");
}

// Reads the atlas's tiles from its far-tile file, consecutive numbers in one
// read.
bool ReadTiles(const Atlas& atlas, std::vector<uint8_t>& tiles, std::string& why) {
    const FarTileFile& layout = atlas.source->layout;
    const size_t tileBytes = layout.TileBytes();
    tiles.resize(atlas.tiles.size() * tileBytes);
    for (size_t i = 0; i < atlas.tiles.size();) {
        size_t run = 1;
        while (i + run < atlas.tiles.size() && atlas.tiles[i + run] == atlas.tiles[i] + static_cast<int32_t>(run)) {
            ++run;
        }
        int error = 0;
        if (!atlas.source->file.ReadAt(layout.TileOffset(atlas.tiles[i]),
                                       std::span<uint8_t>(tiles).subspan(i * tileBytes, run * tileBytes), error)) {
            why = "far tile " + std::to_string(atlas.tiles[i]) + " cannot be read: " + FileErrorText(error);
            return false;
        }
        i += run;
    }
    return true;
}

// The image as a PNG file, encoded by GDAL in memory: red, green, blue and
// alpha read in place from the BGRA pixels.
bool EncodePng(BgraImage& image, std::vector<uint8_t>& png, std::string& why) {
    static std::atomic<unsigned> serial{0};
    const std::string path = "/vsimem/landport-fartiles-" + std::to_string(serial++) + ".png";
    const Dataset memory(GDALCreate(GDALGetDriverByName("MEM"), "", image.width, image.height, 0, GDT_Byte, nullptr));
    if (!memory) {
        why = "no memory for an image of " + std::to_string(image.width) + " x " + std::to_string(image.height);
        return false;
    }
    const std::string lineOffset = "LINEOFFSET=" + std::to_string(static_cast<int64_t>(image.width) * 4);
    for (const int channel : {2, 1, 0, 3}) {
        char pointer[64] = {};
        CPLPrintPointer(pointer, image.pixels.data() + channel, sizeof pointer - 1);
        const std::string data = std::string("DATAPOINTER=") + pointer;
        const char* const options[] = {data.c_str(), "PIXELOFFSET=4", lineOffset.c_str(), nullptr};
        if (GDALAddBand(memory.get(), GDT_Byte, const_cast<char**>(options)) != CE_None) {
            why = LastGdalError();
            return false;
        }
    }
    GDALSetRasterColorInterpretation(GDALGetRasterBand(memory.get(), 4), GCI_AlphaBand);
    const char* const options[] = {kPngZlibLevel, nullptr};
    ClearGdalError();
    Dataset written(GDALCreateCopy(GDALGetDriverByName("PNG"), path.c_str(), memory.get(), FALSE,
                                   const_cast<char**>(options), nullptr, nullptr));
    const bool created = written != nullptr;
    written.reset();  // closing the copy completes the file
    const bool closed = created && LastGdalError().empty();
    vsi_l_offset length = 0;
    GByte* const bytes = VSIGetMemFileBuffer(path.c_str(), &length, TRUE);
    VSIUnlink((path + ".aux.xml").c_str());
    if (!closed || bytes == nullptr) {
        why = "GDAL's PNG driver failed: " + LastGdalError();
        CPLFree(bytes);
        return false;
    }
    png.assign(bytes, bytes + length);
    CPLFree(bytes);
    return true;
}

// Builds one atlas file's bytes (on a worker).
void MakeAtlas(Atlas& atlas, bool png) {
    std::vector<uint8_t> tiles;
    if (!ReadTiles(atlas, tiles, atlas.failure)) {
        atlas.readFailed = true;
        return;
    }
    std::vector<uint8_t> dds;
    BuildAtlasDds(tiles, atlas.source->layout.edge, atlas.plan, dds);
    std::vector<uint8_t>().swap(tiles);
    if (!png) {
        atlas.bytes = std::move(dds);
        return;
    }
    BgraImage image;
    if (const DdsResult decoded = DecodeDds(dds, image); decoded != DdsResult::kOk) {
        atlas.failure = std::string("the tiles cannot be decoded: ") + DdsResultText(decoded);
        return;
    }
    std::vector<uint8_t>().swap(dds);
    EncodePng(image, atlas.bytes, atlas.failure);
}

std::string TableLine(int32_t tile, int level, const std::string& name, int64_t x, int64_t y) {
    char line[64];
    std::snprintf(line, sizeof line, "%d,%d,", tile, level);
    std::string text = line + name;
    std::snprintf(line, sizeof line, ",%lld,%lld\n", static_cast<long long>(x), static_cast<long long>(y));
    return text + line;
}

// The numbered atlases an earlier export of more tiles left beyond the last
// one written now (a single atlas has no number, the next is _2): the new
// set takes them away.
void AddStaleAtlases(const std::string& folder, const Source& source, int level, size_t atlases, bool png,
                     std::vector<std::string>& stale) {
    for (size_t index = std::max<size_t>(atlases, 1);; ++index) {
        const std::string path = ResolvePath(JoinPath(folder, AtlasName(source, level, index, index + 1, png)));
        if (!platform::Inspect(path).regular) break;
        stale.push_back(FileNameOf(path));
    }
}

// The name a file of OUTPUT_DIR has there: an existing file of the name
// spelt otherwise is replaced, as the simulator's names are matched
// without regard to case.
std::string NameInFolder(const std::string& folder, const std::string& name) {
    return FileNameOf(ResolvePath(JoinPath(folder, name)));
}

}  // namespace

int ExportFartiles(const FartilesExportOptions& options, const ConsoleOutput& console, const RunEnvironment& environment) {
    StartGdal();
    // An earlier export's table marks the folder as holding one.
    const ExportStart start =
        StartExport(options.theaterDir, options.output,
                    ResolvePath(JoinPath(RemoveTrailingSeparator(options.output), kTableName)), options.overwrite, console);
    if (!start.theater) return start.status;
    const OpenedTheater& opened = *start.theater;
    const TheaterLocation& theater = opened.location;
    const bool png = options.format == FartilesFormat::kPng;

    // The far-tile files: the day file must be there; a theater without
    // night tiles still has its day tiles written.
    std::vector<std::unique_ptr<Source>> sources;
    for (const bool night : {false, true}) {
        auto source = std::make_unique<Source>();
        source->night = night;
        source->stem = night ? "FartilesN" : "Fartiles";
        std::string why;
        switch (OpenSource(FarTileFilePath(theater.theaterFolder, night), *source, why)) {
            case Opened::kOpened: sources.push_back(std::move(source)); break;
            case Opened::kMissing:
                if (!night) {
                    console.Error(source->path + ": not there: the theater has no far tiles (Landsmith's build "
                                                 "writes them)");
                    return kExitTheaterRefused;
                }
                console.Error("warning: " + source->path + ": not there: only the day far tiles are written");
                break;
            case Opened::kRefused: console.Error(source->path + ": " + why); return kExitTheaterRefused;
        }
    }
    const FarTileFile& layout = sources.front()->layout;
    if (sources.size() == 2) {
        const FarTileFile& night = sources.back()->layout;
        if (night.edge != layout.edge || night.tileCount != layout.tileCount) {
            console.Error(sources.back()->path + ": holds " + std::to_string(night.tileCount) + " far tiles of " +
                          std::to_string(night.edge) + " pixels, but " + FileNameOf(sources.front()->path) + " " +
                          std::to_string(layout.tileCount) + " of " + std::to_string(layout.edge) +
                          ": the two do not belong together");
            return kExitTheaterRefused;
        }
    }

    // Which far tiles each level shows: the numbers its posts name.
    if (opened.journalWaits) console.Error(JournalWaitsWarning(opened, "the levels"));
    WorkerPool workers(environment.workers);
    const RunContext run{&workers, nullptr, nullptr, environment.flushToDisk};
    const std::vector<int> levels = options.levels.empty()
                                        ? std::vector<int>(std::begin(kFarTileLevels), std::end(kFarTileLevels))
                                        : options.levels;
    std::vector<std::pair<int, std::vector<int32_t>>> levelTiles;
    for (const int lod : levels) {
        const std::string levelFile = LevelFilePath(theater.terrainFolder, lod);
        // A pair that is there but no level's is refused by LevelTiles, which
        // says what is wrong with it.
        if (opened.levels[static_cast<size_t>(lod)].files == LevelFiles::kNone) {
            if (!options.levels.empty()) {
                console.Error(NoLevelText(opened, lod));
                return kExitTheaterRefused;
            }
            console.Error(NoLevelWarning(opened, lod, "its far tiles are not written"));
            continue;
        }
        std::vector<int32_t> tiles;
        std::string why;
        if (!LevelTiles(theater.terrainFolder, lod, run, tiles, why)) {
            console.Error(why);
            return kExitTheaterRefused;
        }
        if (!tiles.empty() && (tiles.front() < 0 || tiles.back() >= layout.tileCount)) {
            const int32_t wrong = tiles.front() < 0 ? tiles.front() : tiles.back();
            console.Error(levelFile + ": names far tile " + std::to_string(wrong) + ", but " + sources.front()->path +
                          " holds far tiles 0 to " + std::to_string(layout.tileCount - 1) +
                          ": the far-tile file does not belong to these levels");
            return kExitTheaterRefused;
        }
        levelTiles.emplace_back(lod, std::move(tiles));
    }
    if (levelTiles.empty()) {
        console.Error(theater.terrainFolder + ": the theater has none of the levels 3, 4 and 5");
        return kExitTheaterRefused;
    }

    // OUTPUT_DIR, made when it is not there yet.
    const std::string folder = RemoveTrailingSeparator(options.output);
    const platform::PathInfo folderInfo = platform::Inspect(ResolvePath(folder));
    bool madeFolder = false;
    if (folderInfo.exists && !folderInfo.folder) {
        console.Error(folder + ": is not a folder");
        return kExitWriteFailed;
    }
    if (!folderInfo.exists) {
        const std::string resolved = ResolvePath(folder);
        std::error_code error;
        std::filesystem::create_directories(
            std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(resolved.data()), resolved.size())),
            error);
        if (error) {
            console.Error(folder + ": cannot be made: " + error.message());
            return kExitWriteFailed;
        }
        madeFolder = true;
    }
    // Whichever way the run fails, nothing new stays in OUTPUT_DIR.
    struct FolderCleanup {
        std::string path;
        bool keep = false;
        ~FolderCleanup() {
            if (!path.empty() && !keep) VSIRmdir(path.c_str());
        }
    } cleanup{madeFolder ? ResolvePath(folder) : "", false};
    // The atlases and the table replace the old ones together (declared
    // after the cleanup: its scratch folder goes first).
    ExportFiles files;
    {
        std::string why;
        const bool begun = files.Begin(ResolvePath(folder), "fartiles", environment.flushToDisk, why);
        ReportClearedExports(files.Cleared(), console);
        if (!begun) {
            console.Error(folder + ": cannot be written: " + why);
            return kExitWriteFailed;
        }
    }

    // Every atlas is written into the scratch folder first; the files
    // replace their targets only once all of them are complete.
    std::vector<std::unique_ptr<Atlas>> atlases;
    std::string table = "tile,level,file,x,y\n";
    const int32_t edge = layout.edge;
    for (const auto& source : sources) {
        for (const auto& [lod, tiles] : levelTiles) {
            const std::vector<AtlasPlan> plans = PlanAtlases(tiles.size(), edge);
            for (size_t index = 0; index < plans.size(); ++index) {
                auto atlas = std::make_unique<Atlas>();
                atlas->source = source.get();
                atlas->level = lod;
                atlas->plan = plans[index];
                atlas->tiles = std::span<const int32_t>(tiles).subspan(plans[index].first, plans[index].count);
                atlas->name = AtlasName(*source, lod, index, plans.size(), png);
                for (size_t i = 0; i < atlas->plan.count; ++i) {
                    table += TableLine(atlas->tiles[i], lod, atlas->name,
                                       static_cast<int64_t>(atlas->plan.ColumnOf(i)) * edge,
                                       static_cast<int64_t>(atlas->plan.RowOf(i)) * edge);
                }
                atlases.push_back(std::move(atlas));
            }
        }
    }
    for (const auto& atlas : atlases) {
        const std::string path = JoinPath(folder, atlas->name);
        if (!atlas->writer.Open(JoinPath(files.NewFolder(), NameInFolder(folder, atlas->name)), run)) {
            console.Error(path + ": cannot be written: " + FileErrorText(atlas->writer.Error()));
            return kExitWriteFailed;
        }
    }
    const std::string tablePath = JoinPath(folder, kTableName);
    const std::string tableName = NameInFolder(folder, kTableName);
    ReplacingFileWriter tableWriter;
    if (!tableWriter.Open(JoinPath(files.NewFolder(), tableName), run)) {
        console.Error(tablePath + ": cannot be written: " + FileErrorText(tableWriter.Error()));
        return kExitWriteFailed;
    }

    // The atlases are made on the workers and written here, in order.
    size_t tilesTotal = 0, tilesDone = 0;
    for (const auto& atlas : atlases) tilesTotal += atlas->plan.count;
    ProgressBar bar(console);
    bar.BeginPhase(1.0);
    int status = kExitDone;
    workers.Run(
        atlases.size(), [&](size_t i) { MakeAtlas(*atlases[i], png); },
        [&](size_t i) {
            Atlas& atlas = *atlases[i];
            const std::string path = JoinPath(folder, atlas.name);
            if (status != kExitDone) {
                // A failure before: the rest is dropped.
            } else if (!atlas.failure.empty()) {
                console.Error((atlas.readFailed ? atlas.source->path : path) + ": " + atlas.failure);
                status = atlas.readFailed ? kExitTheaterRefused : kExitWriteFailed;
            } else if (!atlas.writer.Write(atlas.bytes) || !atlas.writer.Finish()) {
                console.Error(path + ": cannot be written: " + FileErrorText(atlas.writer.Error()));
                status = kExitWriteFailed;
            }
            atlas.bytes = {};
            tilesDone += atlas.plan.count;
            bar.Progress(static_cast<int>(100 * tilesDone / std::max<size_t>(tilesTotal, 1)));
        });
    if (status != kExitDone) return status;
    if (!tableWriter.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(table.data()), table.size())) ||
        !tableWriter.Finish()) {
        console.Error(tablePath + ": cannot be written: " + FileErrorText(tableWriter.Error()));
        return kExitWriteFailed;
    }
    for (const auto& atlas : atlases) {
        if (!atlas->writer.Commit()) {
            console.Error(JoinPath(folder, atlas->name) + ": cannot be put in place: " +
                          FileErrorText(atlas->writer.Error()));
            return kExitWriteFailed;
        }
    }
    if (!tableWriter.Commit()) {
        console.Error(tablePath + ": cannot be put in place: " + FileErrorText(tableWriter.Error()));
        return kExitWriteFailed;
    }
    std::vector<std::string> stale;
    for (const auto& source : sources) {
        for (const auto& [lod, tiles] : levelTiles) {
            AddStaleAtlases(folder, *source, lod, PlanAtlases(tiles.size(), edge).size(), png, stale);
        }
    }
    if (std::string why; !files.Commit(stale, tableName, why)) {
        console.Error(folder + ": the new files cannot be put in place: " + why);
        return kExitWriteFailed;
    }
    cleanup.keep = true;
    bar.Finish();

    for (const auto& atlas : atlases) {
        const AtlasPlan& plan = atlas->plan;
        console.Line(JoinPath(folder, atlas->name) + ": " + std::to_string(plan.count) + " " +
                     (atlas->source->night ? "night" : "day") + " far tiles of level " + std::to_string(atlas->level) +
                     " (" + std::to_string(atlas->tiles.front()) + " to " + std::to_string(atlas->tiles.back()) +
                     "), " + std::to_string(plan.columns) + " x " + std::to_string(plan.rows) + " tiles of " +
                     std::to_string(edge) + " px, " + std::to_string(plan.columns * edge) + " x " +
                     std::to_string(plan.rows * edge) + " px" + (png ? "" : " DXT1"));
    }
    console.Line(tablePath + ": each far tile's number, level, file and place (x, y of its top-left pixel)");
    return kExitDone;
}

}  // namespace kestrel::landport
