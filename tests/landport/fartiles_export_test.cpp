// landport fartiles export on a generated theater whose levels 3 to 5 name
// far tiles as a Landsmith build numbers them: PNG atlases that show every
// tile exactly as the DXT1 decoder does where the table says, DDS atlases
// that hold the very blocks of the far-tile file, files ImageMagick opens,
// and refusals that write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/console.h"
#include "core/commit_journal.h"
#include "core/file_system.h"
#include "core/open_theater.h"
#include "core/theater_files.h"
#include "core/theater_level.h"
#include "formats/dds_header.h"
#include "formats/dds_image.h"
#include "landport/fartiles_atlas.h"
#include "landport/gdal_library.h"
#include "landport/landport_main.h"
#include "landsmith/far_tiles.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landport {
namespace {

using kestrel::testing::FsPath;
using kestrel::testing::HaveProgram;
using kestrel::testing::ReadBytes;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

constexpr int kSegments = 8;
constexpr int32_t kEdge = 32;
constexpr size_t kTileBytes = kEdge * kEdge / 2;

// A line of fartiles.csv.
struct Place {
    int32_t tile = 0;
    int level = 0;
    std::string file;
    int x = 0, y = 0;
};

class FartilesExport : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(FsPath(Terrain()));
        std::filesystem::create_directories(FsPath(JoinPath(Theater(), "texture")));
        ConsoleCapture quiet;
        ASSERT_EQ(GenerateSampleTheater(Terrain(), {kSegments, 3}), 0);
        NumberFarTiles();
        for (const bool night : {false, true}) WriteBytes(FarTilePath(night), FarTileFile(night));
        StartGdal();
    }

    std::string Theater() const { return folder.File("theater"); }
    std::string Terrain() const { return JoinPath(Theater(), "terrain"); }
    std::string Out() const { return folder.File("out"); }
    std::string FarTilePath(bool night) const {
        return JoinPath(JoinPath(Theater(), "texture"), night ? "FartilesN.dds" : "Fartiles.dds");
    }

    static int Landport(std::vector<std::string> arguments) {
        arguments.push_back("-q");
        return RunLandport(arguments);
    }

    // Gives the posts of levels 3, 4 and 5 far-tile numbers the way a build
    // does: each distinct source of a level gets the next number at its
    // first post, level 3 from 0, then level 4, then level 5.  The sources
    // here are the generated tile offsets, constant over regions of posts,
    // so that posts share far tiles.
    void NumberFarTiles() {
        int32_t next = 0;
        for (int lod = 3; lod <= 5; ++lod) {
            TheaterLClass level;
            level.lod = lod;
            level.lFilePath = JoinPath(Terrain(), "Theater.L" + std::to_string(lod));
            level.oFilePath = JoinPath(Terrain(), "Theater.O" + std::to_string(lod));
            ASSERT_EQ(level.Load(), 0) << lod;
            std::unordered_map<int32_t, int32_t> numbers;
            for (int32_t& tile : level.tileOffsets) {
                const auto [at, added] = numbers.try_emplace(tile, next);
                if (added) levelTiles[lod].push_back(next++);
                tile = at->second;
            }
            level.modified = true;
            ASSERT_EQ(level.Save(), 0) << lod;
        }
        tileCount = next;
    }

    // Landsmith's header, then tiles of random blocks (any 8 bytes are a
    // DXT1 block: both colour modes and transparent texels turn up).
    std::vector<uint8_t> FarTileFile(bool night) const {
        const DdsHeaderBytes header = FarTileFileHeader(kEdge);
        std::vector<uint8_t> file(header.begin(), header.end());
        std::mt19937 random(night ? 7 : 5);
        for (size_t i = 0; i < static_cast<size_t>(tileCount) * kTileBytes; ++i) {
            file.push_back(static_cast<uint8_t>(random()));
        }
        return file;
    }

    static std::span<const uint8_t> TileBlocks(const std::vector<uint8_t>& farTileFile, int32_t tile) {
        return std::span<const uint8_t>(farTileFile).subspan(kDdsHeaderSize + static_cast<size_t>(tile) * kTileBytes,
                                                             kTileBytes);
    }

    // The tile as the project's DXT1 decoder gives it.
    static BgraImage DecodeTile(const std::vector<uint8_t>& farTileFile, int32_t tile) {
        std::vector<uint8_t> dds;
        AppendDdsFileHeader(dds, kEdge, kEdge, DdsWriteFormat::kDxt1);
        const std::span<const uint8_t> blocks = TileBlocks(farTileFile, tile);
        dds.insert(dds.end(), blocks.begin(), blocks.end());
        BgraImage image;
        EXPECT_EQ(DecodeDds(dds, image), DdsResult::kOk);
        return image;
    }

    std::vector<Place> ReadTable() const {
        const std::vector<uint8_t> bytes = ReadBytes(JoinPath(Out(), "fartiles.csv"));
        std::istringstream text(std::string(bytes.begin(), bytes.end()));
        std::string line;
        std::getline(text, line);
        EXPECT_EQ(line, "tile,level,file,x,y");
        std::vector<Place> places;
        while (std::getline(text, line)) {
            Place place;
            char name[64] = {};
            EXPECT_EQ(std::sscanf(line.c_str(), "%d,%d,%63[^,],%d,%d", &place.tile, &place.level, name, &place.x,
                                  &place.y),
                      5)
                << line;
            place.file = name;
            places.push_back(place);
        }
        return places;
    }

    std::set<std::string> OutputFiles() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FsPath(Out()))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Each file (day and night) and level lists exactly the level's tiles,
    // each once, in atlases of that file and level.
    void ExpectEveryTileListed(const std::vector<Place>& places, const std::string& extension) const {
        for (const std::string stem : {"Fartiles_L", "FartilesN_L"}) {
            for (const auto& [lod, tiles] : levelTiles) {
                std::vector<int32_t> listed;
                for (const Place& place : places) {
                    if (place.level != lod || place.file.rfind(stem, 0) != 0) continue;
                    EXPECT_TRUE(place.file.starts_with(stem + std::to_string(lod)) &&
                                place.file.ends_with(extension))
                        << place.file;
                    listed.push_back(place.tile);
                }
                std::sort(listed.begin(), listed.end());
                EXPECT_EQ(listed, tiles) << stem << lod;
            }
        }
    }

    TempFolder folder;
    std::map<int, std::vector<int32_t>> levelTiles;  // each level's far tiles, ascending
    int32_t tileCount = 0;
};

TEST_F(FartilesExport, PngAtlasesShowEveryTileDecodedWhereTheTableSays) {
    // Enough tiles for atlases of several rows.
    ASSERT_GT(levelTiles[3].size(), 8u);
    ASSERT_EQ(Landport({"fartiles", "export", Theater(), Out()}), 0);
    EXPECT_EQ(OutputFiles(), (std::set<std::string>{"Fartiles_L3.png", "Fartiles_L4.png", "Fartiles_L5.png",
                                                     "FartilesN_L3.png", "FartilesN_L4.png", "FartilesN_L5.png",
                                                     "fartiles.csv"}));
    const std::vector<Place> places = ReadTable();
    ExpectEveryTileListed(places, ".png");

    const std::vector<uint8_t> sources[2] = {ReadBytes(FarTilePath(false)), ReadBytes(FarTilePath(true))};
    std::map<std::string, Dataset> atlases;
    for (const Place& place : places) {
        SCOPED_TRACE(place.file + " tile " + std::to_string(place.tile));
        Dataset& atlas = atlases[place.file];
        if (!atlas) {
            atlas = OpenRaster(JoinPath(Out(), place.file));
            ASSERT_TRUE(atlas) << LastGdalError();
            ASSERT_STREQ(GDALGetDriverShortName(GDALGetDatasetDriver(atlas.get())), "PNG");
            ASSERT_EQ(GDALGetRasterCount(atlas.get()), 4);
        }
        // Red, green, blue and alpha read into the decoder's BGRA order.
        std::vector<uint8_t> pixels(kEdge * kEdge * 4);
        int bands[4] = {3, 2, 1, 4};
        ASSERT_EQ(GDALDatasetRasterIO(atlas.get(), GF_Read, place.x, place.y, kEdge, kEdge, pixels.data(), kEdge, kEdge,
                                      GDT_Byte, 4, bands, 4, 4 * kEdge, 1),
                  CE_None);
        const bool night = place.file.starts_with("FartilesN");
        ASSERT_EQ(pixels, DecodeTile(sources[night ? 1 : 0], place.tile).pixels);
    }
}

TEST_F(FartilesExport, DdsAtlasesAreStandardFilesHoldingTheVeryBlocks) {
    ASSERT_EQ(Landport({"fartiles", "export", Theater(), Out(), "--format", "dds"}), 0);
    const std::vector<Place> places = ReadTable();
    ExpectEveryTileListed(places, ".dds");

    const std::vector<uint8_t> sources[2] = {ReadBytes(FarTilePath(false)), ReadBytes(FarTilePath(true))};
    std::map<std::string, std::vector<uint8_t>> atlases;
    for (const Place& place : places) {
        SCOPED_TRACE(place.file + " tile " + std::to_string(place.tile));
        std::vector<uint8_t>& atlas = atlases[place.file];
        if (atlas.empty()) {
            atlas = ReadBytes(JoinPath(Out(), place.file));
            // The magic and a header that passes the texture library's own
            // test, and exactly the blocks it announces.
            BgraImage image;
            ASSERT_EQ(DecodeDds(atlas, image, DdsHeaderTest::kTextureLibrary), DdsResult::kOk);
            ASSERT_EQ(atlas.size(), kDdsDataOffset + static_cast<size_t>(image.width) * image.height / 2);
        }
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(ReadDdsEdges(atlas, width, height));
        const bool night = place.file.starts_with("FartilesN");
        const std::span<const uint8_t> tile = TileBlocks(sources[night ? 1 : 0], place.tile);
        // Row by row of the tile's blocks: 8 blocks of 8 bytes.
        const size_t rowBytes = kEdge / 4 * 8;
        for (size_t row = 0; row < kEdge / 4; ++row) {
            const size_t at = kDdsDataOffset + ((place.y / 4 + row) * (width / 4) + place.x / 4) * 8;
            ASSERT_TRUE(std::equal(tile.begin() + static_cast<ptrdiff_t>(row * rowBytes),
                                   tile.begin() + static_cast<ptrdiff_t>((row + 1) * rowBytes),
                                   atlas.begin() + static_cast<ptrdiff_t>(at)))
                << "block row " << row;
        }
    }
}

TEST_F(FartilesExport, ImageMagickOpensThePngAndDdsAtlases) {
    if (!HaveProgram("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    for (const std::string format : {"png", "dds"}) {
        SCOPED_TRACE(format);
        std::filesystem::remove_all(FsPath(Out()));
        ASSERT_EQ(Landport({"fartiles", "export", Theater(), Out(), "--format", format, "--level", "3"}), 0);
        // The atlas's size from the table: its first row is full.
        int width = 0, height = 0;
        for (const Place& place : ReadTable()) {
            if (!place.file.starts_with("Fartiles_")) continue;
            width = std::max(width, place.x + kEdge);
            height = std::max(height, place.y + kEdge);
        }
        const std::string path = JoinPath(Out(), "Fartiles_L3." + format);
        FILE* pipe = ::popen(("identify -format '%m %w %h' '" + path + "' 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char text[256] = {};
        const size_t got = std::fread(text, 1, sizeof text - 1, pipe);
        EXPECT_EQ(::pclose(pipe), 0);
        std::string upper = format;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        EXPECT_EQ(std::string(text, got), upper + " " + std::to_string(width) + " " + std::to_string(height));
    }
}

// Runs that write a subset, and refusals, which leave no output at all.
struct RunCase {
    const char* name;
    std::vector<std::string> options;
    std::function<void()> change;  // done to the theater before the run
    int exitStatus;
    std::set<std::string> files;  // what OUTPUT_DIR then holds; none: it was not made
};

TEST_F(FartilesExport, WritesWhatIsAskedForAndRefusesDamagedFarTiles) {
    const auto resize = [this](bool night, std::function<size_t(size_t)> size) {
        return [this, night, size] {
            std::vector<uint8_t> bytes = ReadBytes(FarTilePath(night));
            bytes.resize(size(bytes.size()));
            WriteBytes(FarTilePath(night), bytes);
        };
    };
    const auto remove = [this](bool night) {
        return [this, night] { std::filesystem::remove(FsPath(FarTilePath(night))); };
    };
    const std::set<std::string> none;
    const RunCase cases[] = {
        {"level 4 alone", {"--level", "4"}, nullptr, 0, {"Fartiles_L4.png", "FartilesN_L4.png", "fartiles.csv"}},
        {"level 5 as DDS", {"--level", "5", "--format", "dds"}, nullptr, 0,
         {"Fartiles_L5.dds", "FartilesN_L5.dds", "fartiles.csv"}},
        {"no night tiles: the day tiles alone", {"--level", "3"}, remove(true), 0, {"Fartiles_L3.png", "fartiles.csv"}},
        {"no day tiles", {}, remove(false), 3, none},
        {"day file ends inside a tile", {}, resize(false, [](size_t n) { return n - 100; }), 3, none},
        {"day file shorter than its header", {}, resize(false, [](size_t) { return 100; }), 3, none},
        {"night file a tile short of the day file", {}, resize(true, [](size_t n) { return n - kTileBytes; }), 3,
         none},
        {"levels name tiles beyond the files' end", {},
         [&] {
             resize(false, [](size_t n) { return n - kTileBytes; })();
             resize(true, [](size_t n) { return n - kTileBytes; })();
         },
         3, none},
        {"a standalone DDS texture in place of the day file", {},
         [this] {
             std::vector<uint8_t> bytes = ReadBytes(FarTilePath(false));
             bytes.insert(bytes.begin(), kDdsMagic.begin(), kDdsMagic.end());
             WriteBytes(FarTilePath(false), bytes);
         },
         3, none},
    };
    const std::vector<uint8_t> day = ReadBytes(FarTilePath(false)), night = ReadBytes(FarTilePath(true));
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(FarTilePath(false), day);
        WriteBytes(FarTilePath(true), night);
        std::filesystem::remove_all(FsPath(Out()));
        if (c.change) c.change();
        std::vector<std::string> arguments = {"fartiles", "export", Theater(), Out()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(Landport(arguments), c.exitStatus);
        if (c.files.empty()) {
            EXPECT_FALSE(std::filesystem::exists(FsPath(Out())));
            continue;
        }
        EXPECT_EQ(OutputFiles(), c.files);
        // The table names the atlases written and nothing else.
        std::set<std::string> listed = {"fartiles.csv"};
        for (const Place& place : ReadTable()) listed.insert(place.file);
        EXPECT_EQ(listed, c.files);
    }
}

// Without level 5 the levels there are written, each missing one said; a
// level asked for that is not there is refused.  A waiting journal is
// warned of either way.
TEST_F(FartilesExport, AMissingLevelIsSaidAndAWaitingJournalWarnedOf) {
    const std::string terrain = FindTheater(Theater()).Value().terrainFolder;
    std::filesystem::remove(FsPath(LevelFilePath(Terrain(), 5)));
    std::filesystem::remove(FsPath(OffsetFilePath(Terrain(), 5)));
    WriteBytes(JoinPath(Terrain(), kJournalName), {'x'});
    const std::string journalWarning = "landport: warning: " + terrain +
                                       ": an interrupted run's journal waits: the levels may change when the next "
                                       "run of landtweak, landsmith or landport finishes or undoes it\n";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Landport({"fartiles", "export", Theater(), Out()}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              journalWarning + "landport: warning: " + terrain +
                  ": the theater has no level 5: its far tiles are not written\n");
    EXPECT_EQ(OutputFiles(), (std::set<std::string>{"Fartiles_L3.png", "FartilesN_L3.png", "Fartiles_L4.png",
                                                    "FartilesN_L4.png", "fartiles.csv"}));

    std::filesystem::remove_all(FsPath(Out()));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Landport({"fartiles", "export", Theater(), Out(), "--level", "5"}), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              journalWarning + "landport: " + terrain + ": the theater has no level 5 (no Theater.L5)\n");
    EXPECT_FALSE(std::filesystem::exists(FsPath(Out())));
}

TEST_F(FartilesExport, OutputThatIsAFileIsAWriteFailureThatChangesNothing) {
    WriteBytes(Out(), {1, 2, 3});
    EXPECT_EQ(Landport({"fartiles", "export", Theater(), Out()}), 4);
    EXPECT_EQ(ReadBytes(Out()), (std::vector<uint8_t>{1, 2, 3}));
}

// A folder that holds an earlier export is refused before anything is
// read, and its set replaced with --overwrite.
TEST_F(FartilesExport, AnEarlierExportIsReplacedOnlyWithOverwrite) {
    ASSERT_EQ(Landport({"fartiles", "export", Theater(), Out(), "--level", "3"}), 0);
    const std::set<std::string> pngSet = {"Fartiles_L3.png", "FartilesN_L3.png", "fartiles.csv"};
    ASSERT_EQ(OutputFiles(), pngSet);
    const std::vector<uint8_t> table = ReadBytes(JoinPath(Out(), "fartiles.csv"));
    // As given, a trailing separator included.
    const std::string given = Out() + "/";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Landport({"fartiles", "export", Theater(), given, "--of", "DDS", "--level", "3"}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "landport: " + given + ": exists; give --overwrite to replace it\n");
    EXPECT_EQ(OutputFiles(), pngSet);
    EXPECT_EQ(ReadBytes(JoinPath(Out(), "fartiles.csv")), table);

    EXPECT_EQ(Landport({"fartiles", "export", Theater(), given, "--of", "DDS", "--level", "3", "--overwrite"}), 0);
    EXPECT_TRUE(OutputFiles().contains("Fartiles_L3.dds") && OutputFiles().contains("FartilesN_L3.dds"));
    EXPECT_NE(ReadBytes(JoinPath(Out(), "fartiles.csv")), table);

    // A folder without an earlier export's table takes an export as it is.
    std::filesystem::remove_all(FsPath(Out()));
    std::filesystem::create_directories(FsPath(Out()));
    WriteBytes(JoinPath(Out(), "notes.txt"), {'x'});
    EXPECT_EQ(Landport({"fartiles", "export", Theater(), Out(), "--level", "4"}), 0);
    EXPECT_EQ(OutputFiles(), (std::set<std::string>{"Fartiles_L4.png", "FartilesN_L4.png", "fartiles.csv", "notes.txt"}));
}

// Atlases hold every tile once, in order, about square, within the size
// limit, in as few images as can hold them.
TEST(FartilesAtlas, PlansCoverTheTilesInSquareAtlasesWithinTheLimit) {
    struct Case {
        size_t tiles;
        int32_t edge;
        int32_t maxEdge;
        size_t atlases;
    };
    const Case cases[] = {
        {1, 32, 8192, 1},      {2, 32, 8192, 1},         {5, 32, 8192, 1},        {14484, 32, 8192, 1},
        {65536, 32, 8192, 1},  {65537, 32, 8192, 2},     {200000, 32, 8192, 4},   {10, 4096, 8192, 3},
        {17, 64, 256, 2},      {1000, 4, 16384, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tiles) + " tiles of " + std::to_string(c.edge) + " px, at most " +
                     std::to_string(c.maxEdge));
        const std::vector<AtlasPlan> plans = PlanAtlases(c.tiles, c.edge, c.maxEdge);
        ASSERT_EQ(plans.size(), c.atlases);
        size_t next = 0;
        for (const AtlasPlan& plan : plans) {
            EXPECT_EQ(plan.first, next);
            next += plan.count;
            EXPECT_LE(plan.columns * c.edge, c.maxEdge);
            EXPECT_LE(plan.rows * c.edge, c.maxEdge);
            // Every row full but the last, and no more rows than columns.
            EXPECT_GE(static_cast<size_t>(plan.columns) * plan.rows, plan.count);
            EXPECT_LT(static_cast<size_t>(plan.columns) * (plan.rows - 1), plan.count);
            EXPECT_LE(plan.rows, plan.columns);
            EXPECT_GE(plan.rows + 1, plan.columns) << "not about square";
            // Shares differ by one tile at most.
            EXPECT_LE(plans.front().count - plan.count, 1u);
        }
        EXPECT_EQ(next, c.tiles);
    }
}

}  // namespace
}  // namespace kestrel::landport
