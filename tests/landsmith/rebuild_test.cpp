#include "landsmith/rebuild_terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>

#include "child_run.h"
#include "console/console.h"
#include "core/file_system.h"
#include "core/mea_file.h"
#include "core/offset_import_export.h"
#include "core/tga_image.h"
#include "core/theater_level.h"
#include "core/theater_palette.h"
#include "formats/byte_order.h"
#include "formats/dds_image.h"
#include "landsmith/error_numbers.h"
#include "landsmith/far_tiles.h"
#include "landsmith/landsmith_main.h"
#include "landsmith/master_fartiles.h"
#include "landsmith/rebuild_inputs.h"
#include "landsmith/stopwatch.h"
#include "os/read_only_file.h"
#include "support/test_support.h"
#include "tools/texture_generator.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landsmith {
namespace {

namespace fs = std::filesystem;
using kestrel::testing::ChildResult;
using kestrel::testing::kNotAFileKinds;
using kestrel::testing::NotAFile;
using kestrel::testing::NotAFileName;
using kestrel::testing::PutNotAFile;
using kestrel::testing::ReadBytes;
using kestrel::testing::RunInChild;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

// The smallest theater the build takes: 8 segments, level 2 128 posts wide.
constexpr int kSegments = 8;
// Level lod is (kTileWidth >> lod) * 4 posts wide: 512 at level 0, 128 at level 2 and 16 at level
// 5.
constexpr int32_t kTileWidth = 128;

// The level number and both paths have to be set before Load. The width is checked as well as the
// result, so a level that loads without posts counts as a failure and the callers' index
// arithmetic has a real grid to work on.
bool LoadLevel(const std::string& folder, int lod, TheaterLClass& level) {
    level.lod = lod;
    level.lFilePath = JoinPath(folder, "Theater.L" + std::to_string(lod));
    level.oFilePath = JoinPath(folder, "Theater.O" + std::to_string(lod));
    return level.Load() == 0 && level.mapWidth > 0;
}

// A sample theater, its four basic components (as Landtweak exports them:
// the level-0 elevations, the level-2 tile offsets and the level-2 image) and
// master far-tile files made by mode "c".  Get() makes the one most tests
// share, once: a texture for each of the sixteen tile numbers, 32 pixels.
class Components {
public:
    static const Components& Get() {
        static const Components components({kSegments, 7}, [] {
            SampleTextureOptions options;
            options.tilesPerSet = {16};
            options.textureSize = 32;
            return options;
        }());
        return components;
    }

    Components(const SampleTheaterOptions& theaterOptions, const SampleTextureOptions& textureOptions) {
        ConsoleCapture quiet;
        theater = folder.File("theater");
        fs::create_directory(theater);
        EXPECT_EQ(GenerateSampleTheater(theater, theaterOptions), 0);

        TheaterLClass level0;
        TheaterLClass level2;
        EXPECT_TRUE(LoadLevel(theater, 0, level0));
        EXPECT_TRUE(LoadLevel(theater, 2, level2));
        std::vector<uint8_t> bytes(level0.PostCount() * 2);
        for (size_t i = 0; i < level0.PostCount(); ++i) {
            StoreLE16(bytes.data() + 2 * i, static_cast<uint16_t>(level0.elevations[i]));
        }
        elevationFile = folder.File("Theater.e0");
        WriteBytes(elevationFile, bytes);
        bytes.assign(level2.PostCount() * 4, 0);
        for (size_t i = 0; i < level2.PostCount(); ++i) {
            StoreLE32(bytes.data() + 4 * i, static_cast<uint32_t>(level2.tileOffsets[i]));
        }
        tileFile = folder.File("Theater.t2");
        WriteBytes(tileFile, bytes);
        TheaterPalette palette{};
        EXPECT_TRUE(ReadTheaterPalette(JoinPath(theater, "Theater.map"), palette));
        EXPECT_EQ(ExportPaletteOffsetImage(level2, palette, folder.Path()), 0);
        tgaFile = folder.File("TheaterL2.tga");

        const std::string textures = folder.File("textures");
        fs::create_directory(textures);
        EXPECT_EQ(GenerateSampleTextures(textures, textureOptions), 0);
        dayMaster = folder.File("day.ft");
        nightMaster = folder.File("night.ft");
        EXPECT_EQ(
            BuildMasterFartiles(JoinPath(textures, "texture.bin"), textures, dayMaster, nightMaster, 32, quiet.Run()),
            0);
    }

    TempFolder folder;
    std::string theater, elevationFile, tileFile, tgaFile, dayMaster, nightMaster;
};

// A fresh data folder with terrain/ (holding the theater's Theater.map) and
// texture/, and a request naming the components.
struct BuildFolder {
    // Members are initialised in the order they are declared, and the next two call folder.File,
    // so folder has to stay above them.
    TempFolder folder;
    std::string terrain = folder.File("terrain");
    std::string texture = folder.File("texture");
    RebuildRequest request;

    explicit BuildFolder(const Components& components = Components::Get()) {
        fs::create_directory(terrain);
        fs::create_directory(texture);
        fs::copy_file(JoinPath(components.theater, "Theater.map"), JoinPath(terrain, "Theater.map"));
        request.terrainFolder = folder.Path();
        request.elevationFile = components.elevationFile;
        request.tileOffsetFile = components.tileFile;
        request.tgaFile = components.tgaFile;
        request.dayMasterFile = components.dayMaster;
        request.nightMasterFile = components.nightMaster;
    }

    std::vector<std::string> Files(const std::string& folderPath) const { return Names(folderPath); }
    // Every entry of a folder, hidden ones too, in order.
    static std::vector<std::string> Names(const std::string& folderPath) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folderPath)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Root mean square difference between one quadrant of a far tile, starting at (x0, y0), and a
// master entry half as wide as the tile. For a 32-pixel tile that is 16 x 16 pixels and three
// colour channels, so the sum is divided by 768; the fourth byte is left out. The bytes are
// promoted to int before subtracting, so a negative difference squares correctly.
double QuadrantRmse(const BgraImage& tile, int x0, int y0, std::span<const uint8_t> entry) {
    const int half = tile.width / 2;
    double sum = 0;
    for (int y = 0; y < half; ++y) {
        for (int x = 0; x < half; ++x) {
            const uint8_t* p = tile.pixels.data() + (static_cast<size_t>(y0 + y) * tile.width + x0 + x) * 4;
            const uint8_t* q = entry.data() + (static_cast<size_t>(y) * half + x) * 4;
            for (int c = 0; c < 3; ++c) sum += (p[c] - q[c]) * (p[c] - q[c]);
        }
    }
    return std::sqrt(sum / (half * half * 3));
}

TEST(RebuildTerrain, RebuildReproducesTheTheaterFromItsComponents) {
    const Components& components = Components::Get();
    BuildFolder build;
    ConsoleCapture capture;
    // Through the command line, with the maximum method and a right angle.
    const int status = RunLandsmith({"-" + build.folder.Path(), "+" + components.elevationFile,
                                     "%" + components.tileFile, "*" + components.dayMaster,
                                     "/" + components.nightMaster, "$" + components.tgaFile, "@3", "!157"});
    EXPECT_EQ(status, 0) << capture.Text();
    for (const ConsoleRecord& line :
         {ConsoleRecord{3, "Reading Tile Offset Data file (MapWidth 128)...\n"},
          ConsoleRecord{3, "Reading Elevation Data file (MapWidth 512)...\n"},
          ConsoleRecord{11, "*Using 1.57 rad (90 deg) for maximum phi for normals...\n"},
          ConsoleRecord{11, "*Using Max Method for Elevation...\n"}, ConsoleRecord{13, "*Writing MEA File...\n"},
          ConsoleRecord{15, "*Importing Tile Offset in L2 file...\n"},
          ConsoleRecord{15, "*Calculating and saving Fartiles for L3 file...\n"},
          ConsoleRecord{15, "\n******Processing L5 file...******\n"}, ConsoleRecord{15, "*Saving L5 file...\n"},
          ConsoleRecord{15, "Writing palette to theater.map...\n"},
          ConsoleRecord{10, "\nFinished working...\n"}}) {
        EXPECT_TRUE(capture.Contains(line.attribute, line.text)) << line.text;
    }
    // The seconds depend on the machine.
    const std::regex totalTime(R"(\nTotal time :0 Hour\(s\) , 00 Minute\(s\) , [0-5][0-9] Second\(s\)\.\n)");
    EXPECT_TRUE(std::any_of(capture.Records().begin(), capture.Records().end(), [&](const ConsoleRecord& record) {
        return record.attribute == 11 && std::regex_match(record.text, totalTime);
    })) << capture.Text();

    TheaterLClass original[kLevelCount];
    TheaterLClass rebuilt[kLevelCount];
    for (int lod = 0; lod < kLevelCount; ++lod) {
        ASSERT_TRUE(LoadLevel(components.theater, lod, original[lod]));
        ASSERT_TRUE(LoadLevel(build.terrain, lod, rebuilt[lod]));
        ASSERT_EQ(rebuilt[lod].mapWidth, (kTileWidth >> lod) * 4);
    }
    capture.Clear();
    for (int lod = 0; lod < kLevelCount; ++lod) {
        const TheaterLClass& level = rebuilt[lod];
        const int32_t w = level.mapWidth;
        // The elevations that the chosen method makes of the level-0 grid.
        TheaterLClass expected;
        expected.lod = lod;
        ASSERT_EQ(expected.Allocate(w), 0);
        expected.ApplyElevation(original[0].elevations, original[0].mapWidth, 3);
        EXPECT_TRUE(std::equal(level.elevations.begin(), level.elevations.end(), expected.elevations.begin())) << lod;
        if (lod == 0) {
            EXPECT_TRUE(std::equal(level.elevations.begin(), level.elevations.end(), original[0].elevations.begin()));
        }
        for (int r = 0; r < w; ++r) {
            for (int c = 0; c < w; ++c) {
                const size_t i = level.PostIndex(r, c);
                const size_t source = original[2].PostIndex((r << lod) >> 2, (c << lod) >> 2);
                ASSERT_EQ(level.paletteOffsets[i], original[2].paletteOffsets[source]) << lod << " " << r << " " << c;
                if (lod <= 2) {
                    // The theater's own tile offsets, with the level's base.
                    ASSERT_EQ(level.tileOffsets[i], original[lod].tileOffsets[i] + TileOffsetBase(lod))
                        << lod << " " << r << " " << c;
                }
            }
        }
    }

    // THEATER.MEA by the bordered window over the theater's level 0.
    ASSERT_EQ(original[0].ComputeMea(kMeaBorderWide), 0);
    EXPECT_EQ(ReadBytes(JoinPath(build.terrain, "THEATER.MEA")), EncodeMeaFile(original[0].meaCells));
    // The image's palette goes into Theater.map; the rest of the file stays.
    const std::vector<uint8_t> map = ReadBytes(JoinPath(build.terrain, "Theater.map"));
    const std::vector<uint8_t> oldMap = ReadBytes(JoinPath(components.theater, "Theater.map"));
    TGAImageClass image;
    ASSERT_EQ(image.Load(components.tgaFile), 0);
    ASSERT_EQ(map.size(), oldMap.size());
    for (size_t i = 0; i < map.size(); ++i) {
        const bool inPalette = i >= kTheaterPaletteOffset && i < kTheaterPaletteOffset + kTheaterPaletteBytes;
        ASSERT_EQ(map[i], inPalette ? image.palette[i - kTheaterPaletteOffset] : oldMap[i]) << i;
        // The colours are the theater's own.
        if (inPalette && (i - kTheaterPaletteOffset) % 4 != 3) {
            ASSERT_EQ(map[i], oldMap[i]) << i;
        }
    }

    // Far tiles: numbered level after level, each made of its sources.
    const std::vector<uint8_t> day = ReadBytes(JoinPath(build.texture, "Fartiles.dds"));
    const std::vector<uint8_t> master = ReadBytes(components.dayMaster);
    ASSERT_GT(day.size(), 124u);
    ASSERT_EQ((day.size() - 124) % 512, 0u);
    const auto count = static_cast<int32_t>((day.size() - 124) / 512);
    EXPECT_EQ(ReadBytes(JoinPath(build.texture, "FartilesN.dds")).size(), day.size());
    const DdsHeaderBytes header = FarTileFileHeader(32);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), day.begin()));
    int32_t first = 0;
    for (int lod = 3; lod < kLevelCount; ++lod) {
        const auto [low, high] = std::minmax_element(rebuilt[lod].tileOffsets.begin(), rebuilt[lod].tileOffsets.end());
        EXPECT_EQ(*low, first) << lod;
        first = *high + 1;
    }
    EXPECT_EQ(first, count);
    std::vector<bool> checked(static_cast<size_t>(count), false);
    const TheaterLClass& level3 = rebuilt[3];
    for (int r = 0; r < level3.mapWidth; ++r) {
        for (int c = 0; c < level3.mapWidth; ++c) {
            const int32_t k = level3.tileOffsets[level3.PostIndex(r, c)];
            if (checked[static_cast<size_t>(k)]) continue;
            checked[static_cast<size_t>(k)] = true;
            std::vector<uint8_t> dds(kDdsMagic.begin(), kDdsMagic.end());
            dds.insert(dds.end(), day.begin(), day.begin() + 124);
            dds.insert(dds.end(), day.begin() + 124 + k * 512, day.begin() + 124 + (k + 1) * 512);
            BgraImage tile;
            ASSERT_EQ(DecodeDds(dds, tile), DdsResult::kOk);
            const auto entry = [&](int row, int column) {
                const int32_t t = original[2].tileOffsets[original[2].PostIndex(row, column)];
                return std::span<const uint8_t>(master).subspan(static_cast<size_t>(t) * 1024, 1024);
            };
            // North (source row 2r + 1) on the first rows.
            EXPECT_LT(QuadrantRmse(tile, 0, 16, entry(2 * r, 2 * c)), 12.0) << k;
            EXPECT_LT(QuadrantRmse(tile, 16, 16, entry(2 * r, 2 * c + 1)), 12.0) << k;
            EXPECT_LT(QuadrantRmse(tile, 0, 0, entry(2 * r + 1, 2 * c)), 12.0) << k;
            EXPECT_LT(QuadrantRmse(tile, 16, 0, entry(2 * r + 1, 2 * c + 1)), 12.0) << k;
        }
    }
    // Nothing but the two far-tile files is left in texture/.
    EXPECT_EQ(build.Files(build.texture), (std::vector<std::string>{"Fartiles.dds", "FartilesN.dds"}));
}

// The two sample generators fit together: a theater made as make_theater
// makes it (its default seed, and the demo's) and the textures make_textures
// writes by default rebuild with a texture behind every tile number, so no
// quadrant of any far tile, day or night, is black.
TEST(RebuildTerrain, SampleGeneratorsGiveEveryFarTileItsTextures) {
    for (const uint32_t seed : {SampleTheaterOptions{}.seed, 7u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Components components({kSegments, seed}, SampleTextureOptions{});
        BuildFolder build(components);
        {
            ConsoleCapture quiet;
            ASSERT_EQ(RebuildTerrain(build.request, ConsoleRun()), 0) << quiet.Text();
        }
        for (const char* name : {"Fartiles.dds", "FartilesN.dds"}) {
            const std::vector<uint8_t> tiles = ReadBytes(JoinPath(build.texture, name));
            ASSERT_GT(tiles.size(), 124u) << name;
            const size_t count = (tiles.size() - 124) / 512;
            for (size_t k = 0; k < count; ++k) {
                std::vector<uint8_t> dds(kDdsMagic.begin(), kDdsMagic.end());
                dds.insert(dds.end(), tiles.begin(), tiles.begin() + 124);
                dds.insert(dds.end(), tiles.begin() + static_cast<ptrdiff_t>(124 + k * 512),
                           tiles.begin() + static_cast<ptrdiff_t>(124 + (k + 1) * 512));
                BgraImage tile;
                ASSERT_EQ(DecodeDds(dds, tile), DdsResult::kOk);
                for (const auto& [x0, y0] : {std::pair{0, 0}, std::pair{16, 0}, std::pair{0, 16}, std::pair{16, 16}}) {
                    bool black = true;
                    for (int y = y0; y < y0 + 16 && black; ++y) {
                        for (int x = x0; x < x0 + 16 && black; ++x) {
                            const uint8_t* p = tile.pixels.data() + (static_cast<size_t>(y) * 32 + x) * 4;
                            black = p[0] == 0 && p[1] == 0 && p[2] == 0;
                        }
                    }
                    EXPECT_FALSE(black) << name << ": far tile " << k << ", quadrant at " << x0 << "," << y0;
                }
            }
        }
    }
}

// The test tiles go through the run's commit with the theater's other files,
// over whatever the test folder held: an old tile named in other case is
// replaced under its own name, one that cannot be written over is left out
// without failing the run, and one holding the new bytes already stays.
TEST(RebuildTerrain, TestTilesReplaceWhatTheTestFolderHeld) {
    // The tiles of a build into an empty test folder.
    BuildFolder reference;
    reference.request.writeTestTiles = true;
    const std::string referenceTests = JoinPath(reference.texture, "test");
    fs::create_directory(referenceTests);
    {
        ConsoleCapture quiet;
        ASSERT_EQ(RebuildTerrain(reference.request, ConsoleRun()), 0) << quiet.Text();
    }
    std::map<std::string, std::vector<uint8_t>> tiles;
    for (const std::string& name : reference.Files(referenceTests)) {
        tiles[name] = ReadBytes(JoinPath(referenceTests, name));
    }
    // More than a commit flushes one by one.
    ASSERT_GT(tiles.size(), 200u);
    // A night tile: its name has letters of both cases.
    const auto night = std::find_if(tiles.begin(), tiles.end(), [](const auto& tile) { return tile.first[0] == 'N'; });
    ASSERT_NE(night, tiles.end());
    const std::string name = night->first;
    const std::vector<uint8_t> bytes = night->second;
    std::vector<uint8_t> other = bytes;
    other.back() ^= 0xff;
    std::string swapped = name;  // "n3_1-2-3-4.DDS"
    std::transform(swapped.begin(), swapped.end(), swapped.begin(), [](char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    fs::file_time_type stamped{};

    struct Case {
        const char* what;
        std::function<void(const std::string& tests)> put;
        std::function<void(const std::string& tests)> expect;
    };
    const Case cases[] = {
        {"an old tile named in other case",
         [&](const std::string& tests) { WriteBytes(JoinPath(tests, swapped), other); },
         [&](const std::string& tests) {
             const std::vector<std::string> names = BuildFolder::Names(tests);
             EXPECT_TRUE(std::binary_search(names.begin(), names.end(), swapped));
             EXPECT_FALSE(std::binary_search(names.begin(), names.end(), name));
             EXPECT_EQ(ReadBytes(JoinPath(tests, swapped)), bytes);
         }},
        {"a folder at a tile's name", [&](const std::string& tests) { fs::create_directory(JoinPath(tests, name)); },
         [&](const std::string& tests) { EXPECT_TRUE(fs::is_directory(JoinPath(tests, name))); }},
        {"a read-only old tile",
         [&](const std::string& tests) {
             WriteBytes(JoinPath(tests, name), other);
             fs::permissions(JoinPath(tests, name), fs::perms::owner_write | fs::perms::group_write |
                                                        fs::perms::others_write, fs::perm_options::remove);
         },
         [&](const std::string& tests) {
             EXPECT_EQ(ReadBytes(JoinPath(tests, name)), other);
             fs::permissions(JoinPath(tests, name), fs::perms::owner_write, fs::perm_options::add);
         }},
        {"an old tile of the same size with other bytes",
         [&](const std::string& tests) { WriteBytes(JoinPath(tests, name), other); },
         [&](const std::string& tests) { EXPECT_EQ(ReadBytes(JoinPath(tests, name)), bytes); }},
        {"an old tile with the new bytes",
         [&](const std::string& tests) {
             WriteBytes(JoinPath(tests, name), bytes);
             fs::last_write_time(JoinPath(tests, name), fs::file_time_type::clock::now() - std::chrono::hours(48));
             stamped = fs::last_write_time(JoinPath(tests, name));
         },
         [&](const std::string& tests) {
             EXPECT_EQ(ReadBytes(JoinPath(tests, name)), bytes);
             EXPECT_EQ(fs::last_write_time(JoinPath(tests, name)), stamped);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildFolder build;
        build.request.writeTestTiles = true;
        const std::string tests = JoinPath(build.texture, "test");
        fs::create_directory(tests);
        c.put(tests);
        ConsoleCapture capture;
        ASSERT_EQ(RebuildTerrain(build.request, ConsoleRun()), 0) << capture.Text();
        c.expect(tests);
        // Every other tile is the new one, and the run left nothing behind.
        size_t others = 0;
        for (const std::string& file : BuildFolder::Names(tests)) {
            if (file == name || file == swapped) continue;
            ++others;
            const auto tile = tiles.find(file);
            ASSERT_NE(tile, tiles.end()) << file << " was left behind";
            EXPECT_EQ(ReadBytes(JoinPath(tests, file)), tile->second) << file;
        }
        EXPECT_EQ(others, tiles.size() - 1);
        EXPECT_EQ(ReadBytes(JoinPath(build.texture, "Fartiles.dds")),
                  ReadBytes(JoinPath(reference.texture, "Fartiles.dds")));
        EXPECT_EQ(build.Files(build.terrain), reference.Files(reference.terrain));
    }
}

TEST(RebuildTerrain, ImageSizesDecideWhichLevelsImportIt) {
    const Components& components = Components::Get();
    TGAImageClass source;
    ASSERT_EQ(source.Load(components.tgaFile), 0);

    struct Case {
        int32_t side;
        bool removeMap;
        int32_t errorNumber;
        std::vector<int> skipped;
    };
    // The expected numbers grow by 0x100 per problem. The 129-wide image is skipped by level 0
    // alone, giving 0x100; the 64-wide one is skipped by all six levels, giving 0x600. Taking
    // Theater.map away as well adds the unsaved palette, for 0x700.
    for (const Case& c : {Case{kTileWidth + 1, false, 0x100, {0}}, Case{64, false, 0x600, {0, 1, 2, 3, 4, 5}},
                          Case{64, true, 0x700, {0, 1, 2, 3, 4, 5}}}) {
        BuildFolder build;
        TGAImageClass image;
        ASSERT_EQ(image.Create(c.side), 0);
        image.palette = source.palette;
        for (int32_t r = 0; r < c.side; ++r) {
            for (int32_t col = 0; col < c.side; ++col) {
                // The part that overlaps the source keeps its pixels and the rest is 255. The
                // 129-wide image thus has one extra row and column, while the 64-wide one is a
                // cut-out of the source.
                image.pixels[static_cast<size_t>(r * c.side + col)] =
                    r < kTileWidth && col < kTileWidth ? source.pixels[static_cast<size_t>(r * kTileWidth + col)] : 255;
            }
        }
        build.request.tgaFile = build.folder.File("image.tga");
        ASSERT_EQ(image.Save(build.request.tgaFile), 0);
        // Without the map there is nowhere to save the palette. That is counted as a problem but
        // does not stop the build, so the levels, THEATER.MEA and the far tiles are still expected
        // below.
        if (c.removeMap) fs::remove(JoinPath(build.terrain, "Theater.map"));

        ConsoleCapture capture;
        EXPECT_EQ(RebuildTerrain(build.request, ConsoleRun()), c.errorNumber) << c.side;
        for (int lod = 0; lod < kLevelCount; ++lod) {
            const bool skipped = std::find(c.skipped.begin(), c.skipped.end(), lod) != c.skipped.end();
            const std::string message = "*TARGA image dimensions don't match current LOD. Skipping L" +
                                        std::to_string(lod) + " for TGA Import.\n";
            EXPECT_EQ(capture.Contains(12, message), skipped) << c.side << " L" << lod;
            // Every level is written; a skipped one has palette offsets 0.
            TheaterLClass level;
            ASSERT_TRUE(LoadLevel(build.terrain, lod, level)) << lod;
            // The last post of the grid is the probe: it has to hold the source image's last pixel
            // where the level imported the image, and 0 where it was skipped.
            const size_t probe = level.PostIndex(level.mapWidth - 1, level.mapWidth - 1);
            const uint8_t expected = skipped ? 0 : source.pixels.back();
            EXPECT_EQ(level.paletteOffsets[probe], expected) << c.side << " L" << lod;
        }
        EXPECT_EQ(capture.Contains(12, "ERROR: Not valid \"theater.map\" file. Palette is not saved.\n"), c.removeMap);
        EXPECT_TRUE(fs::exists(JoinPath(build.terrain, "THEATER.MEA")));
        EXPECT_TRUE(fs::exists(JoinPath(build.texture, "Fartiles.dds")));
    }
}

TEST(RebuildTerrain, RefusedInputsWriteNothing) {
    const Components& components = Components::Get();
    // Both preparation and message are functions because the paths in them exist only once the
    // loop has made the case's own BuildFolder.
    struct Case {
        const char* name;
        std::function<void(BuildFolder&)> prepare;
        int32_t errorNumber;
        std::function<std::string(const BuildFolder&)> message;
    };
    // Writes the bytes to "input" in the case's own folder and points the chosen request field at
    // it, so the shared component file is never touched.
    const auto put = [](BuildFolder& b, std::string RebuildRequest::*field, const std::vector<uint8_t>& bytes) {
        b.request.*field = b.folder.File("input");
        WriteBytes(b.request.*field, bytes);
    };
    std::vector<uint8_t> tiles = ReadBytes(components.tileFile);
    std::vector<uint8_t> negative = tiles;
    // Row 3, column 5 is post 3 * 128 + 5 = 389, at byte 1556. The message has to turn that index
    // back into the same row and column.
    StoreLE32(negative.data() + 4 * (3 * kTileWidth + 5), static_cast<uint32_t>(-2));
    std::vector<uint8_t> beyond = tiles;
    StoreLE32(beyond.data() + 4 * 7, 16);  // the master files hold 16 entries
    int32_t largest = 0;
    // The night-master case is built around the highest tile number in use, so it is read from the
    // data and does not depend on what the theater generator chose.
    for (size_t i = 0; i < tiles.size(); i += 4) largest = std::max(largest, static_cast<int32_t>(LoadLE32(&tiles[i])));
    std::vector<uint8_t> shortNight = ReadBytes(components.nightMaster);
    // Only whole entries count: largest * 1024 + 1023 bytes hold exactly largest entries, numbered
    // up to largest - 1, while tile number largest needs one more.
    shortNight.resize(static_cast<size_t>(largest) * 1024 + 1023);  // one byte short of the largest tile's entry

    const std::vector<Case> cases = {
        {"tile file missing", [](BuildFolder& b) { b.request.tileOffsetFile = b.folder.File("none"); }, kErrorBuildInput,
         [](const BuildFolder& b) { return "*ERROR: Could not open the tile-offset file \"" + b.folder.File("none") + "\".\n"; }},
        {"tile file empty", [&](BuildFolder& b) { put(b, &RebuildRequest::tileOffsetFile, {}); }, kErrorBuildInput,
         [](const BuildFolder& b) { return "*ERROR: The tile-offset file \"" + b.folder.File("input") + "\" is empty.\n"; }},
        {"tile width 500", [&](BuildFolder& b) { put(b, &RebuildRequest::tileOffsetFile, std::vector<uint8_t>(1000004)); },
         kErrorBuildInput,
         [](const BuildFolder& b) {
             // The 1000004 bytes are 250001 four-byte values. The largest square grid that fits is
             // 500 x 500 = 250000, and 500 lies between the multiples 384 and 512.
             return "*ERROR: The tile-offset file \"" + b.folder.File("input") +
                    "\" holds a grid 500 posts wide; the build needs a positive multiple of 128.\n";
         }},
        {"elevation width", [&](BuildFolder& b) { put(b, &RebuildRequest::elevationFile, std::vector<uint8_t>(256 * 256 * 2)); },
         kErrorBuildInput,
         [](const BuildFolder& b) {
             // The file is a valid square grid in itself, 256 x 256 posts of two bytes. It is
             // refused only because the tile offsets are 128 wide and 4 * 128 is 512.
             return "*ERROR: The elevation file \"" + b.folder.File("input") +
                    "\" holds a grid 256 posts wide; the build needs 512 (four times the tile-offset width).\n";
         }},
        {"TGA missing", [](BuildFolder& b) { b.request.tgaFile = b.folder.File("none.tga"); }, kTgaCannotOpen,
         [](const BuildFolder&) { return std::string("ERROR: Could not open TGA file."); }},
        {"TGA not indexed", [&](BuildFolder& b) {
             std::vector<uint8_t> tga = ReadBytes(components.tgaFile);
             // Byte 2 of a TGA header is the image type: 1 means colour-mapped and 2 means
             // true-colour, so this one byte makes an otherwise unchanged file count as not
             // indexed.
             tga[2] = 2;
             put(b, &RebuildRequest::tgaFile, tga);
         }, kTgaNotIndexed, [](const BuildFolder&) { return std::string("ERROR: TGA file is not indexed."); }},
        {"texture folder missing", [](BuildFolder& b) { fs::remove(b.texture); }, kErrorBuildInput,
         [](const BuildFolder& b) { return "*ERROR: The folder \"" + b.texture + "\" does not exist.\n"; }},
        {"negative tile", [&](BuildFolder& b) { put(b, &RebuildRequest::tileOffsetFile, negative); }, kErrorBuildInput,
         [](const BuildFolder& b) {
             return "*ERROR: The tile-offset file \"" + b.folder.File("input") +
                    "\" holds the negative tile number -2 (row 3, column 5).\n";
         }},
        {"tile beyond the master files", [&](BuildFolder& b) { put(b, &RebuildRequest::tileOffsetFile, beyond); },
         kErrorBuildInput,
         [&](const BuildFolder&) {
             // The tile number is too high for both master files, and the expected message names
             // the day file.
             return "*ERROR: The master far-tile file \"" + components.dayMaster +
                    "\" holds 16 entries for far tiles of 32 pixels; tile number 16 needs 17.\n";
         }},
        {"night master short", [&](BuildFolder& b) { put(b, &RebuildRequest::nightMasterFile, shortNight); },
         kErrorBuildInput,
         [&](const BuildFolder& b) {
             return "*ERROR: The master far-tile file \"" + b.folder.File("input") + "\" holds " +
                    std::to_string(largest) + " entries for far tiles of 32 pixels; tile number " +
                    std::to_string(largest) + " needs " + std::to_string(largest + 1) + ".\n";
         }},
    };
    for (const Case& c : cases) {
        BuildFolder build;
        // With an old level file in place, a build that starts writing before it has checked its
        // inputs would show up as changed bytes or extra names.
        WriteBytes(JoinPath(build.terrain, "Theater.L0"), {1, 2, 3});  // an old file that must stay
        c.prepare(build);
        ConsoleCapture capture;
        EXPECT_EQ(RebuildTerrain(build.request, ConsoleRun()), c.errorNumber) << c.name;
        ASSERT_FALSE(capture.Records().empty()) << c.name;
        // The refusal has to be the last record. Earlier progress lines are allowed, but nothing
        // may be reported after it.
        EXPECT_EQ(capture.Records().back(), (ConsoleRecord{12, c.message(build)})) << c.name;
        EXPECT_EQ(build.Files(build.terrain), (std::vector<std::string>{"Theater.L0", "Theater.map"})) << c.name;
        EXPECT_EQ(ReadBytes(JoinPath(build.terrain, "Theater.L0")), (std::vector<uint8_t>{1, 2, 3})) << c.name;
        // The case that removes texture/ leaves no folder to list, and a directory iterator would
        // throw on it.
        if (fs::exists(build.texture)) {
            EXPECT_TRUE(build.Files(build.texture).empty()) << c.name;
        }
    }
    // The refusal leaves the process with a non-zero status.
    BuildFolder build;
    ConsoleCapture capture;
    // RunLandsmith returns a process exit status where RebuildTerrain returns the error number
    // itself, so the expected value goes through ExitStatusForErrorNumber. The full number is
    // still printed, as 0x1000.
    EXPECT_EQ(RunLandsmith({"-" + JoinPath(build.folder.Path(), "missing"), "+" + components.elevationFile,
                            "%" + components.tileFile, "*" + components.dayMaster, "/" + components.nightMaster,
                            "$" + components.tgaFile}),
              ExitStatusForErrorNumber(kErrorBuildInput));
    EXPECT_TRUE(capture.Contains(14, "Error number:0x1000\n"));
}

// The night master file's switch is '/', which takes the first slash of a
// POSIX path typed after it: its refusal says, in a second line, how an
// absolute path is written.  The day file's switch keeps every slash, and
// where paths start with a drive nothing is lost: one line there.
TEST(RebuildTerrain, NightMasterPathThatLostItsRootSaysHowToWriteIt) {
    const Components& components = Components::Get();
    const bool slashPaths = platform::kPreferredSeparator == '/';
    BuildFolder build;
    struct Case {
        const char* name;
        std::string day, night;  // the arguments
        std::string named;       // the path the refusal names
        bool hint;
    };
    std::vector<Case> cases = {
        {"night file, relative", "*" + components.dayMaster, "/missing.ft", "missing.ft", slashPaths},
        {"day file, relative", "*missing.ft", "/" + components.nightMaster, "missing.ft", false},
        {"night file, absolute", "*" + components.dayMaster, "/" + build.folder.File("missing.ft"),
         build.folder.File("missing.ft"), false},
    };
    if (slashPaths) {
        // /tmp/x as typed: the switch leaves tmp/x.
        const std::string typed = build.folder.File("missing.ft");
        cases.push_back({"night file, root taken by the switch", "*" + components.dayMaster, typed, typed.substr(1), true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture capture;
        EXPECT_EQ(RunLandsmith({"-" + build.folder.Path(), "+" + components.elevationFile, "%" + components.tileFile, c.day,
                                c.night, "$" + components.tgaFile}),
                  ExitStatusForErrorNumber(kErrorBuildInput));
        const auto& records = capture.Records();
        const ConsoleRecord refusal{12, "*ERROR: Could not open the master far-tile file \"" + c.named + "\".\n"};
        const auto at = std::find(records.begin(), records.end(), refusal);
        ASSERT_NE(at, records.end()) << capture.Text();
        ASSERT_NE(at + 1, records.end());
        const ConsoleRecord hint{12, "        The switch / takes the first slash: the absolute POSIX path \"/" + c.named +
                                         "\" is written \"//" + c.named + "\".\n"};
        EXPECT_EQ(*(at + 1) == hint, c.hint) << (at + 1)->text;
        EXPECT_EQ(capture.Text().find("The switch /") != std::string::npos, c.hint);
    }
}

// A folder, a pipe or a device where an input should be is refused unread,
// as a file that cannot be opened, and nothing is written.
TEST(RebuildTerrain, InputsThatAreNotRegularFilesAreRefusedUnread) {
    struct Input {
        const char* name;
        // A pointer to member lets one loop swap a different path field of the request each time.
        // The image has no name in the table because its message gives neither the kind of file
        // nor the path.
        std::string RebuildRequest::*field;
        const char* what;  // in "Could not open the <what> ..."; none for the image
        int32_t errorNumber;
    };
    const Input inputs[] = {
        {"tiles", &RebuildRequest::tileOffsetFile, "tile-offset file", kErrorBuildInput},
        {"elevations", &RebuildRequest::elevationFile, "elevation file", kErrorBuildInput},
        {"image", &RebuildRequest::tgaFile, nullptr, kTgaCannotOpen},
        {"day master", &RebuildRequest::dayMasterFile, "master far-tile file", kErrorBuildInput},
        {"night master", &RebuildRequest::nightMasterFile, "master far-tile file", kErrorBuildInput},
    };
    for (const Input& input : inputs) {
        for (const NotAFile kind : kNotAFileKinds) {
            BuildFolder build;  // made here, so that the children share the components
            const std::string path = PutNotAFile(build.folder.File("input"), kind);
            ASSERT_FALSE(path.empty());
            build.request.*input.field = path;
            // Opening a pipe for reading can block until something writes to it, so the rebuild
            // runs in a child process. Whether it finished is asserted before its value and
            // records are looked at.
            const ChildResult run = RunInChild([&] { return RebuildTerrain(build.request, ConsoleRun()); });
            const std::string label = std::string(input.name) + ", " + NotAFileName(kind);
            ASSERT_TRUE(run.finished) << label << ": " << run.Describe();
            EXPECT_EQ(run.value, input.errorNumber) << label;
            const std::string message = input.what
                                            ? "*ERROR: Could not open the " + std::string(input.what) + " \"" + path + "\".\n"
                                            : std::string("ERROR: Could not open TGA file.");
            ASSERT_FALSE(run.records.empty()) << label;
            EXPECT_EQ(run.records.back(), (ConsoleRecord{12, message})) << label;
            EXPECT_EQ(build.Files(build.terrain), (std::vector<std::string>{"Theater.map"})) << label;
            EXPECT_TRUE(build.Files(build.texture).empty()) << label;
        }
    }
}

// A level whose old offset file is read-only is not written, and the report
// names that file rather than the level file beside it.
TEST(RebuildTerrain, LevelThatCannotBeWrittenIsReportedByTheFileThatFailed) {
    BuildFolder build;
    const std::string offsets = JoinPath(build.terrain, "Theater.O1");
    WriteBytes(offsets, {1, 2, 3});
    fs::permissions(offsets, fs::perms::owner_write, fs::perm_options::remove);
    ConsoleCapture capture;
    const int32_t errorNumber = RebuildTerrain(build.request, ConsoleRun());
    fs::permissions(offsets, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(kOneProblem, errorNumber);
    // The line comes where the save of L1 ends, before the next level.
    const ConsoleRecord failure{14, "*Could not write to \"" + offsets + "\": " + FileErrorText(EACCES) + "\n"};
    const std::vector<ConsoleRecord>& records = capture.Records();
    const auto at = std::find(records.begin(), records.end(), failure);
    ASSERT_NE(at, records.end());
    ASSERT_TRUE(at != records.begin() && at + 1 != records.end());
    EXPECT_EQ(*(at - 1), (ConsoleRecord{15, "*Saving L1 file...\n"}));
    EXPECT_EQ(*(at + 1), (ConsoleRecord{15, "\n******Processing L2 file...******\n"}));
    for (const ConsoleRecord& record : capture.Records()) {
        EXPECT_EQ(record.text.find("Theater.L1"), std::string::npos) << record.text;
    }
    EXPECT_EQ(ReadBytes(offsets), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(RebuildTerrain, SizesAnglesAndTimes) {
    struct WidthCase {
        int64_t size;
        int32_t elementBytes;
        int32_t width;
    };
    // The width is the side of the largest square grid that fits in the file, and 0 if not even
    // one element does. The last case is two bytes short of 2 * 4096 * 4096 = 33554432, so it has
    // to stay at 4095 and not round up. A negative size also gives 0.
    for (const WidthCase& c : {WidthCase{1048576, 4, 512}, WidthCase{1000004, 4, 500}, WidthCase{0, 4, 0},
                               WidthCase{3, 4, 0}, WidthCase{-1, 2, 0}, WidthCase{2 * 4095 * 4095 + 2 * 8190, 2, 4095}}) {
        EXPECT_EQ(RawGridWidthForSize(c.size, c.elementBytes), c.width) << c.size;
    }
    // 3725 seconds are 3600 + 2 * 60 + 5.
    const ElapsedTime time = SplitElapsedSeconds(3725.0f);
    EXPECT_EQ(time.hours, 1);
    EXPECT_EQ(time.minutes, 2);
    EXPECT_EQ(time.seconds, 5);
    // The fraction is dropped, not rounded: rounding 3599.9 would give 3600 seconds and so a full
    // hour.
    const ElapsedTime almost = SplitElapsedSeconds(3599.9f);
    EXPECT_EQ(almost.hours, 0);
    EXPECT_EQ(almost.minutes, 59);
    EXPECT_EQ(almost.seconds, 59);
}

}  // namespace
}  // namespace kestrel::landsmith
