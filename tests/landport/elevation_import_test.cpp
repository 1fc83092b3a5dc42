// landport elevation import on generated theaters and rasters GDAL writes:
// the result equals Landtweak's own commands on the same warp, the grid's
// orientation, units, no data, clamping, and refusals that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <gdal_utils.h>

#include "console/console.h"
#include "core/file_commit.h"
#include "core/file_system.h"
#include "core/theater_level.h"
#include "landport/gdal_library.h"
#include "landport/landport_main.h"
#include "landport/raster_fixtures.h"
#include "landport/theater_location.h"
#include "landtweak/landtweak_main.h"
#include "os/read_only_file.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landport {
namespace {

using kestrel::testing::ReadBytes;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;
using testing::RasterFixture;
using testing::WriteRaster;
using testing::kOriginX;
using testing::kOriginY;
using testing::kPosts;
using testing::kSegments;
using testing::kSpacing;
using testing::kTheaterFiles;

// A hill in metres over the theater's middle, a sea below zero in the south
// and a marker in the north-west corner, in UTM zone 10N.
RasterFixture HillSource(int cells, double cellSize) {
    RasterFixture source;
    source.width = source.height = cells;
    // GDAL's order: west edge, cell width, 0, north edge, 0, negative cell height. With 400 cells
    // of 150 m the north edge is 4080000 + 60000 = 4140000, and the rows run south from there.
    source.geotransform = {kOriginX, cellSize, 0, kOriginY + cells * cellSize, 0, -cellSize};
    source.crs = "EPSG:32610";
    source.values.resize(static_cast<size_t>(cells) * cells);
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const double dx = column - cells / 2.0, dy = row - cells / 2.0;
            double value = 1200 * std::exp(-(dx * dx + dy * dy) / (cells * cells / 12.0)) - 30 + 0.1 * (cells - row);
            // The marker is a square of a sixteenth of the side, 32 cells at 512. At 2500 m it
            // stands well above the hill, which stays near 1200 m, so finding its value identifies
            // the corner.
            if (row < cells / 16 && column < cells / 16) value = 2500;
            source.values[static_cast<size_t>(row) * cells + column] = value;
        }
    }
    return source;
}

class ElevationImport : public ::testing::Test {
protected:
    void SetUp() override {
        ConsoleCapture quiet;
        std::filesystem::create_directories(Terrain());
        ASSERT_EQ(GenerateSampleTheater(Terrain(), {kSegments, 5}), 0);
        // GDAL has to be started here because the tests write their source rasters with it before
        // the import command runs for the first time.
        StartGdal();
    }

    // This folder lies inside Theater(). The tests hand the command either of the two, and the
    // import has to find the level files from both.
    std::string Terrain() const { return folder.File("theater") + kestrel::testing::kSeparator + "terrain"; }
    std::string Theater() const { return folder.File("theater"); }

    // Adds -q to the arguments, which are taken by value for that reason, and returns the
    // command's exit status.
    int Landport(std::vector<std::string> arguments) const {
        arguments.push_back("-q");
        return RunLandport(arguments);
    }

    std::vector<std::vector<uint8_t>> TheaterBytes(const std::string& terrain) const {
        std::vector<std::vector<uint8_t>> files;
        for (const char* name : kTheaterFiles) files.push_back(ReadBytes(JoinPath(terrain, name)));
        return files;
    }

    std::vector<int16_t> LevelZero() const { return LevelZeroOf(Terrain()); }
    static std::vector<int16_t> LevelZeroOf(const std::string& terrain) {
        TheaterLClass level;
        level.lod = 0;
        level.lFilePath = JoinPath(terrain, "Theater.L0");
        level.oFilePath = JoinPath(terrain, "Theater.O0");
        std::string damage;
        EXPECT_EQ(level.Load(damage), 0) << damage;
        return {level.elevations.begin(), level.elevations.end()};
    }

    // The level-0 post at (row counted from the south, column).
    static int16_t Post(const std::vector<int16_t>& grid, int row, int column) {
        return grid[static_cast<size_t>(row) * kPosts + column];
    }

    // A theater of segments segments in folder name, placed in UTM zone 10N
    // by an import of a hill that covers it whole; its terrain folder.
    std::string PlacedTheater(const std::string& name, int segments) const {
        const std::string terrain = folder.File(name) + kestrel::testing::kSeparator + "terrain";
        std::filesystem::create_directories(kestrel::testing::FsPath(terrain));
        {
            ConsoleCapture quiet;
            EXPECT_EQ(GenerateSampleTheater(terrain, {segments, 5}), 0);
        }
        const std::string hill = folder.File(name + "-hill.tif");
        EXPECT_TRUE(WriteRaster(hill, HillSource(400, 64 * segments * kSpacing / 380)));
        EXPECT_EQ(Landport({"elevation", "import", hill, terrain, "--origin", std::to_string(kOriginX + 1000),
                            std::to_string(kOriginY + 1000), "--srs", "EPSG:32610"}),
                  0);
        return terrain;
    }

    static std::string TextOf(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

    // What a run killed after writing a new Theater.L0 leaves in the terrain
    // folder: its journal and that file, kept from a real run's commit
    // before it tidied up.
    void LeaveInterruptedRun() const {
        std::map<std::string, std::vector<uint8_t>> left;
        {
            FileCommit commit;
            ASSERT_TRUE(commit.Begin(Terrain(), false));
            RunContext run;
            run.staging = &commit;
            run.flushToDisk = false;
            ReplacingFileWriter writer;
            const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
            ASSERT_TRUE(writer.Open(JoinPath(Terrain(), "Theater.L0"), run) && writer.Write(bytes) && writer.Commit());
            for (const auto& entry : std::filesystem::directory_iterator(kestrel::testing::FsPath(Terrain()))) {
                const std::string name = entry.path().filename().string();
                if (name[0] == '.') left[name] = ReadBytes(JoinPath(Terrain(), name));
            }
        }
        ASSERT_TRUE(left.count(".kestrel-journal"));
        for (const auto& [name, bytes] : left) WriteBytes(JoinPath(Terrain(), name), bytes);
    }

    std::vector<std::string> HiddenFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(kestrel::testing::FsPath(Terrain()))) {
            const std::string name = entry.path().filename().string();
            if (name[0] == '.') names.push_back(name);
        }
        return names;
    }

    TempFolder folder;
};

TEST_F(ElevationImport, EqualsLandtweakOnTheGridOfTheSameWarpAndKeepsTheGeoreference) {
    const std::string source = folder.File("hill.tif");
    ASSERT_TRUE(WriteRaster(source, HillSource(400, 150.0)));
    const std::string origin[] = {"--origin", "485000", "4083000", "--srs", "EPSG:32610"};
    ASSERT_EQ(Landport({"elevation", "import", source, Theater(), origin[0], origin[1], origin[2], origin[3],
                        origin[4]}),
              0);

    // The same warp by GDAL's own warper, in feet and rows south first, fed to
    // Landtweak's -emn on a copy of the original theater.
    const std::string twin = folder.File("twin");
    // The twin is generated with the same parameters as the fixture's theater. The comparison at
    // the end needs both to start out equal, since it covers files that hold more than heights.
    std::filesystem::create_directories(twin);
    {
        ConsoleCapture quiet;
        ASSERT_EQ(GenerateSampleTheater(twin, {kSegments, 5}), 0);
    }
    const std::string side = std::to_string(kPosts * kSpacing);
    // -te takes west, south, east and north, here the theater's square from the given origin, and
    // -ts one cell for each post. "average" has to match what the import does when no --resample
    // is given. Cells outside the source become NaN, which the loop below can tell from a height
    // of 0.
    std::vector<std::string> texts = {"-of", "MEM", "-t_srs", "EPSG:32610", "-te", "485000", "4083000",
                                      std::to_string(485000 + kPosts * kSpacing),
                                      std::to_string(4083000 + kPosts * kSpacing), "-ts", "512", "512", "-r", "average",
                                      "-ot", "Float32", "-dstnodata", "nan"};
    // GDAL wants a null-terminated array of writable strings. The pointers lead into the strings
    // of texts, so that vector must not change until the options have been made.
    std::vector<char*> arguments;
    for (std::string& text : texts) arguments.push_back(text.data());
    arguments.push_back(nullptr);
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(arguments.data(), nullptr);
    Dataset opened = OpenRaster(source);
    GDALDatasetH sources[] = {opened.get()};
    Dataset warped(GDALWarp("", nullptr, 1, sources, options, nullptr));
    GDALWarpAppOptionsFree(options);
    ASSERT_TRUE(warped);
    std::vector<float> cells(static_cast<size_t>(kPosts) * kPosts);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(warped.get(), 1), GF_Read, 0, 0, kPosts, kPosts, cells.data(), kPosts,
                           kPosts, GDT_Float32, 0, 0),
              CE_None);
    std::vector<uint8_t> grid;
    // GDAL's last row is the southernmost, so counting down writes the south first, as the grid
    // file needs it.
    for (int row = kPosts - 1; row >= 0; --row) {
        for (int column = 0; column < kPosts; ++column) {
            const float cell = cells[static_cast<size_t>(row) * kPosts + column];
            // Metres become feet, rounded to the nearest and not truncated: 1000 m is 3280.84 ft
            // and gives 3281. Posts without data become 0, so the import's default for them must
            // be 0 too.
            const int16_t feet = std::isnan(cell) ? 0 : static_cast<int16_t>(std::lround(cell / 0.3048));
            // Low byte first, independent of the host. A height of -1 gives 0xff 0xff.
            grid.push_back(static_cast<uint8_t>(feet & 0xff));
            grid.push_back(static_cast<uint8_t>((feet >> 8) & 0xff));
        }
    }
    const std::string gridFile = folder.File("grid.raw");
    WriteBytes(gridFile, grid);
    {
        ConsoleCapture quiet;
        ASSERT_EQ(landtweak::RunLandtweak({"-emn", "+" + gridFile, "%" + twin}), 0);
    }
    EXPECT_EQ(TheaterBytes(Terrain()), TheaterBytes(twin));

    const std::string record(reinterpret_cast<const char*>(ReadBytes(JoinPath(Terrain(), "Theater.geo")).data()),
                             ReadBytes(JoinPath(Terrain(), "Theater.geo")).size());
    // The system was given as an EPSG code, but the record must spell it out as well-known text.
    EXPECT_NE(record.find("crs: PROJCRS[\"WGS 84 / UTM zone 10N\""), std::string::npos) << record;
    EXPECT_NE(record.find("origin: 485000 4083000\n"), std::string::npos) << record;
    EXPECT_NE(record.find("posts: 512\n"), std::string::npos) << record;
}

TEST_F(ElevationImport, NorthOfTheSourceIsNorthOfTheTheaterForGeoreferencedAndPlainRasters) {
    // The marker sits in the north-west of both sources: the GeoTIFF with
    // its geotransform, and a PNG height map with none (row 0 is north).
    RasterFixture georeferenced = HillSource(512, kSpacing);
    const std::string tif = folder.File("north.tif");
    ASSERT_TRUE(WriteRaster(tif, georeferenced));
    RasterFixture plain = georeferenced;
    plain.driver = "PNG";
    plain.type = GDT_UInt16;
    plain.geotransform.clear();
    plain.crs.clear();
    // The PNG is written as unsigned 16-bit values, which cannot hold the sea's negative heights,
    // so these are raised to 0. The marker is not affected.
    for (double& value : plain.values) value = std::max(0.0, value);
    const std::string png = folder.File("north.png");
    ASSERT_TRUE(WriteRaster(png, plain));

    for (const std::string& source : {tif, png}) {
        SCOPED_TRACE(source);
        // Nearest keeps the marker's exact value, 2500 m or 8202 ft; averaging could blend it with
        // its neighbours and break the comparison for equality.
        ASSERT_EQ(Landport({"elevation", "import", source, Terrain(), "--resample", "nearest"}), 0);
        const std::vector<int16_t> grid = LevelZero();
        const int16_t marker = static_cast<int16_t>(std::lround(2500 / 0.3048));
        EXPECT_EQ(Post(grid, kPosts - 1, 0), marker);        // north-west
        EXPECT_NE(Post(grid, 0, 0), marker);                 // south-west
        EXPECT_NE(Post(grid, kPosts - 1, kPosts - 1), marker);  // north-east
    }
}

// A constant source over the whole theater: the unit it names or is given,
// and a normalised height map's z-range.
// The same elevation model as a GeoTIFF, an ASCII grid and a VRT mosaic of
// two GeoTIFF tiles (the western and eastern halves) gives the same theater.
TEST_F(ElevationImport, TheSameModelInAnyFormatGivesTheSameTheater) {
    const RasterFixture whole = HillSource(200, 300.0);
    ASSERT_TRUE(WriteRaster(folder.File("whole.tif"), whole));
    RasterFixture ascii = whole;
    ascii.driver = "AAIGrid";
    ASSERT_TRUE(WriteRaster(folder.File("whole.asc"), ascii));
    std::vector<std::string> tiles;
    for (int half = 0; half < 2; ++half) {
        RasterFixture tile = whole;
        tile.width = 100;
        // The eastern tile starts 100 cells of 300 m, that is 30 km, further east. Both tiles keep
        // the same north edge.
        tile.geotransform[0] += half * 100 * 300.0;
        tile.values.clear();
        for (int row = 0; row < 200; ++row) {
            // Picks 100 of the 200 values in a row: for the eastern half of row 0 these are values
            // 100 to 199.
            const auto first = whole.values.begin() + row * 200 + half * 100;
            tile.values.insert(tile.values.end(), first, first + 100);
        }
        tiles.push_back(folder.File("tile" + std::to_string(half) + ".tif"));
        ASSERT_TRUE(WriteRaster(tiles.back(), tile));
    }
    const char* tileNames[] = {tiles[0].c_str(), tiles[1].c_str()};
    Dataset mosaic(GDALBuildVRT(folder.File("mosaic.vrt").c_str(), 2, nullptr, tileNames, nullptr, nullptr));
    ASSERT_TRUE(mosaic);
    // Closing the dataset writes the mosaic file to disk. The import opens it by name, so this has
    // to happen first.
    mosaic.reset();

    std::vector<std::vector<std::vector<uint8_t>>> theaters;
    for (const char* name : {"whole.tif", "whole.asc", "mosaic.vrt"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Landport({"elevation", "import", folder.File(name), Theater(), "--origin", "482000", "4081000",
                            "--srs", "EPSG:32610"}),
                  0);
        theaters.push_back(TheaterBytes(Terrain()));
    }
    EXPECT_EQ(theaters[0], theaters[1]);
    EXPECT_EQ(theaters[0], theaters[2]);
}

TEST_F(ElevationImport, UnitsAndZRangeGiveFeet) {
    struct Case {
        const char* name;
        GDALDataType type;
        const char* unitType;
        std::vector<std::string> options;
        double value;
        int16_t feet;
    };
    const Case cases[] = {
        {"metres named", GDT_Float32, "metre", {}, 1000, 3281},
        {"metres assumed", GDT_Float32, "", {}, 1000, 3281},
        {"feet named", GDT_Float32, "ft", {}, 1000, 1000},
        {"feet given", GDT_Float32, "", {"--units", "ft"}, 1000, 1000},
        {"US survey feet", GDT_Float32, "US survey foot", {}, 10000, 10000},
        {"the source's unit wins", GDT_Float32, "ft", {"--units", "m"}, 500, 500},
        {"a unit landport does not know, given", GDT_Float32, "m a.s.l.", {"--units", "ft"}, 1000, 1000},
        {"z-range in metres", GDT_UInt16, "", {"--z-range", "-100", "3000"}, 32768, 4757},
        {"z-range in feet", GDT_UInt16, "", {"--z-range", "0", "6553.5", "--units", "ft"}, 65535, 6554},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterFixture source;
        source.type = c.type;
        source.width = source.height = 64;
        source.geotransform = {kOriginX, kPosts * kSpacing / 64, 0, kOriginY + kPosts * kSpacing, 0,
                               -kPosts * kSpacing / 64};
        source.crs = "EPSG:32610";
        source.unitType = c.unitType;
        source.values.assign(64 * 64, c.value);
        const std::string path = folder.File("constant.tif");
        ASSERT_TRUE(WriteRaster(path, source));
        std::vector<std::string> arguments = {"elevation", "import", path, Theater(), "--resample", "nearest"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Landport(arguments), 0);
        const std::vector<int16_t> grid = LevelZero();
        EXPECT_EQ(Post(grid, 0, 0), c.feet);
        EXPECT_EQ(Post(grid, kPosts / 2, kPosts / 3), c.feet);
        EXPECT_EQ(Post(grid, kPosts - 1, kPosts - 1), c.feet);
    }
}

// An option that the source's own metadata overrides is said to be unused,
// in a theater placed anew and in one placed by its record.
TEST_F(ElevationImport, AnOptionTheSourceOverridesIsSaidNotToBeUsed) {
    RasterFixture hill = HillSource(128, 400.0);
    hill.unitType = "ft";
    ASSERT_TRUE(WriteRaster(folder.File("hill.tif"), hill));
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* said;
    };
    const Case cases[] = {
        {"--units", {"--units", "m"}, "Note: --units m is not used: the source says ft\n"},
        {"--srs, placed anew", {"--srs", "EPSG:32632"},
         "Note: --srs EPSG:32632 is not used: the source says WGS 84 / UTM zone 10N\n"},
        {"--srs, in the record", {"--srs", "EPSG:32632"},
         "Note: --srs EPSG:32632 is not used: the source says WGS 84 / UTM zone 10N\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "--srs, in the record") {
            std::filesystem::remove(kestrel::testing::FsPath(JoinPath(Terrain(), "Theater.geo")));
        }
        std::vector<std::string> arguments = {"elevation", "import", folder.File("hill.tif"), Theater()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(RunLandport(arguments), 0);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_NE(TextOf(ReadBytes(JoinPath(Terrain(), "Theater.geo"))).find("UTM zone 10N"), std::string::npos);
    }
}

TEST_F(ElevationImport, NoDataUncoveredPostsAndClampingFollowTheOptions) {
    // A source covering the theater's western half: one cell without data,
    // one beyond what 16 bits of feet hold.
    RasterFixture source;
    source.width = 256;
    source.height = 512;
    source.geotransform = {kOriginX, kSpacing, 0, kOriginY + kPosts * kSpacing, 0, -kSpacing};
    source.crs = "EPSG:32610";
    source.hasNoData = true;
    source.noData = -9999;
    source.values.assign(256 * 512, 100);
    source.values[10 * 256 + 20] = -9999;   // row 10 from the north
    source.values[300 * 256 + 40] = 20000;  // 65,617 ft
    const std::string path = folder.File("half.tif");
    ASSERT_TRUE(WriteRaster(path, source));
    ASSERT_EQ(Landport({"elevation", "import", path, Theater(), "--origin", std::to_string(kOriginX),
                        std::to_string(kOriginY), "--srs", "EPSG:32610", "--nodata", "-50", "--resample", "nearest"}),
              0);
    const std::vector<int16_t> grid = LevelZero();
    EXPECT_EQ(Post(grid, kPosts - 1 - 10, 20), -50);   // no data
    EXPECT_EQ(Post(grid, kPosts - 1 - 300, 40), 32767);  // clamped
    EXPECT_EQ(Post(grid, 200, 100), 328);              // 100 m
    EXPECT_EQ(Post(grid, 200, 300), -50);               // beyond the source

    // A --nodata between two feet is rounded, and said as it is used.
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RunLandport({"elevation", "import", path, Theater(), "--origin", std::to_string(kOriginX),
                           std::to_string(kOriginY), "--srs", "EPSG:32610", "--nodata", "2.5", "--resample", "nearest"}),
              0);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Post(LevelZero(), 200, 300), 3);
    EXPECT_NE(output.find(" without data set to 3 ft; 131,072 posts beyond the source set to 3 ft\n"),
              std::string::npos)
        << output;

    // Half a post further east, the column of posts east of it lies beyond
    // it by their middles, their cells half in it: they take its values, and
    // the run counts them apart, so that its numbers add up.
    source.geotransform[0] += kSpacing / 2;
    ASSERT_TRUE(WriteRaster(path, source));
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RunLandport({"elevation", "import", path, Theater(), "--origin", std::to_string(kOriginX),
                           std::to_string(kOriginY), "--srs", "EPSG:32610", "--nodata", "-50"}),
              0);
    const std::string shifted = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(shifted.find("the other 131,072 lie beyond it\n"), std::string::npos) << shifted;
    EXPECT_NE(shifted.find("; 130,560 posts beyond the source set to -50 ft, 512 more on its edge (their cells reach "
                           "into it) take its values\n"),
              std::string::npos)
        << shifted;
    EXPECT_EQ(Post(LevelZero(), 200, 256), 328);
}

TEST_F(ElevationImport, RefusalsChangeNothing) {
    ASSERT_TRUE(WriteRaster(folder.File("hill.tif"), HillSource(128, 400.0)));
    // A big-endian grid described as little-endian, and the same grid read
    // right: only the first is refused.
    RasterFixture envi = HillSource(128, 400.0);
    envi.driver = "ENVI";
    envi.type = GDT_Int16;
    ASSERT_TRUE(WriteRaster(folder.File("right.img"), envi));
    std::vector<uint8_t> swapped = ReadBytes(folder.File("right.img"));
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    WriteBytes(folder.File("swapped.img"), swapped);
    std::filesystem::copy_file(kestrel::testing::FsPath(folder.File("right.hdr")),
                               kestrel::testing::FsPath(folder.File("swapped.hdr")));
    WriteBytes(folder.File("not-a-raster.tif"), {'n', 'o', 't'});
    RasterFixture oddUnit = HillSource(128, 400.0);
    oddUnit.unitType = "m a.s.l.";
    ASSERT_TRUE(WriteRaster(folder.File("odd-unit.tif"), oddUnit));

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
    };
    const std::string hill = folder.File("hill.tif");
    const Case cases[] = {
        {"byte-swapped raw grid", {folder.File("swapped.img"), Theater()}, 2},
        {"no raster", {folder.File("not-a-raster.tif"), Theater()}, 2},
        {"missing source", {folder.File("missing.tif"), Theater()}, 2},
        {"unknown CRS", {hill, Theater(), "--origin", "0", "0", "--srs", "EPSG:999999"}, 1},
        {"origin in degrees", {hill, Theater(), "--origin", "-122", "37", "--srs", "EPSG:4326"}, 1},
        {"area no square", {hill, Theater(), "--area", "0", "0", "1000", "2000"}, 1},
        {"z-range of a float grid", {hill, Theater(), "--z-range", "0", "100"}, 2},
        {"a unit landport does not know", {folder.File("odd-unit.tif"), Theater()}, 2},
        {"no theater", {hill, folder.File("nowhere")}, 3},
        {"unknown option", {hill, Theater(), "--colour"}, 1},
    };
    const auto before = TheaterBytes(Terrain());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"elevation", "import"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(Landport(arguments), c.status);
        EXPECT_EQ(TheaterBytes(Terrain()), before);
        EXPECT_FALSE(NameExists(JoinPath(Terrain(), "Theater.geo")));
    }
    // The right byte order imports, and --force takes the swapped one as it
    // is, once --clamp also accepts the spikes its swapped values make.
    EXPECT_EQ(Landport({"elevation", "import", folder.File("right.img"), Theater()}), 0);
    EXPECT_EQ(Landport({"elevation", "import", folder.File("swapped.img"), Theater(), "--force"}), 2);
    EXPECT_EQ(Landport({"elevation", "import", folder.File("swapped.img"), Theater(), "--force", "--clamp"}), 0);
}

TEST_F(ElevationImport, ALevelThatCannotBeReadLeavesEveryFileAsItWas) {
    ASSERT_TRUE(WriteRaster(folder.File("hill.tif"), HillSource(128, 400.0)));
    // Level 3 damaged: its offset table points past the end of its level file.
    const std::string level3 = JoinPath(Terrain(), "Theater.L3");
    std::vector<uint8_t> bytes = ReadBytes(level3);
    bytes.resize(bytes.size() / 2);
    WriteBytes(level3, bytes);
    const auto before = TheaterBytes(Terrain());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Landport({"elevation", "import", folder.File("hill.tif"), Theater()}), 4);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(TheaterBytes(Terrain()), before);
    EXPECT_FALSE(NameExists(JoinPath(Terrain(), "Theater.geo")));
    // The report names the damaged level and what became of the theater;
    // the steps that went well are not in it.
    EXPECT_NE(errors.find(": L3 cannot be used: "), std::string::npos) << errors;
    // In landport's words: no console tool's marks.
    EXPECT_EQ(errors.find("*"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("ERROR"), std::string::npos) << errors;
    EXPECT_NE(errors.find("No file of the theater was changed.\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Done"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Writing MEA"), std::string::npos) << errors;
}

// A level whose file cannot be written is named in the error, with why, as
// the core reported it.
TEST_F(ElevationImport, ALevelThatCannotBeWrittenIsNamedInTheError) {
    ASSERT_TRUE(WriteRaster(folder.File("hill.tif"), HillSource(128, 400.0)));
    const std::string offsets2 = JoinPath(Terrain(), "Theater.O2");
    const auto before = TheaterBytes(Terrain());
    // A read-only file is refused by its permission bits, for root too.
    std::filesystem::permissions(offsets2, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    ::testing::internal::CaptureStderr();
    const int status = Landport({"elevation", "import", folder.File("hill.tif"), Theater()});
    const std::string errors = ::testing::internal::GetCapturedStderr();
    std::filesystem::permissions(offsets2, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(TheaterBytes(Terrain()), before);
    EXPECT_NE(errors.find("\nCould not write to \"" + offsets2 + "\": " + FileErrorText(EACCES) + "\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("*"), std::string::npos) << errors;
    EXPECT_NE(errors.find("No file of the theater was changed.\n"), std::string::npos) << errors;
}

// A run that is refused for its source still finishes or undoes an
// interrupted earlier run first, and says so.
TEST_F(ElevationImport, ARefusedSourceStillRecoversAnInterruptedRun) {
    WriteBytes(folder.File("not-a-raster.tif"), {'n', 'o', 't'});
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"elevation import of no raster", {"elevation", "import", folder.File("not-a-raster.tif"), Theater()}},
        {"elevation import of a missing file", {"elevation", "import", folder.File("missing.tif"), Theater()}},
        {"image import of no image", {"image", "import", folder.File("not-a-raster.tif"), Theater()}},
    };
    const auto before = TheaterBytes(Terrain());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LeaveInterruptedRun();
        ASSERT_FALSE(HiddenFiles().empty());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(RunLandport(c.arguments), 2);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("interrupted"), std::string::npos) << output;
        EXPECT_EQ(output.rfind("Note: An earlier run was interrupted ", 0), 0u) << output;
        EXPECT_EQ(HiddenFiles(), std::vector<std::string>{});
        EXPECT_EQ(TheaterBytes(Terrain()), before);
    }
}

// An edited crop of the theater's own export goes back where it came from:
// only its posts change, and the theater's place stays as it was.
TEST_F(ElevationImport, AnEditedCropOfTheExportChangesItsPostsAloneInPlace) {
    constexpr int kSide = 1024, kCrop = 600, kLeft = 100, kTop = 50;
    const std::string terrain = PlacedTheater("wide", 16);
    const std::string exported = folder.File("export.tif");
    ASSERT_EQ(Landport({"elevation", "export", terrain, exported, "--units", "m"}), 0);

    // gdal_translate -srcwin, then every value raised by 100 ft.
    std::vector<std::string> texts = {"-of", "MEM", "-srcwin", std::to_string(kLeft), std::to_string(kTop),
                                      std::to_string(kCrop), std::to_string(kCrop)};
    std::vector<char*> arguments;
    for (std::string& text : texts) arguments.push_back(text.data());
    arguments.push_back(nullptr);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(arguments.data(), nullptr);
    Dataset whole = OpenRaster(exported);
    ASSERT_TRUE(whole);
    Dataset cropped(GDALTranslate("", whole.get(), options, nullptr));
    GDALTranslateOptionsFree(options);
    ASSERT_TRUE(cropped);
    RasterFixture crop;
    crop.width = crop.height = kCrop;
    crop.geotransform.resize(6);
    ASSERT_EQ(GDALGetGeoTransform(cropped.get(), crop.geotransform.data()), CE_None);
    crop.crs = GDALGetProjectionRef(cropped.get());
    crop.values.resize(static_cast<size_t>(kCrop) * kCrop);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(cropped.get(), 1), GF_Read, 0, 0, kCrop, kCrop, crop.values.data(), kCrop,
                           kCrop, GDT_Float64, 0, 0),
              CE_None);
    for (double& value : crop.values) value += 100 * kMetresPerFoot;
    // One cell without data, which takes --nodata.
    constexpr int kHoleRow = 10, kHoleColumn = 20;
    crop.hasNoData = true;
    crop.noData = -9999;
    crop.values[static_cast<size_t>(kHoleRow) * kCrop + kHoleColumn] = crop.noData;
    const std::string edited = folder.File("edited.tif");
    ASSERT_TRUE(WriteRaster(edited, crop));

    const std::vector<int16_t> before = LevelZeroOf(terrain);
    const std::vector<uint8_t> record = ReadBytes(JoinPath(terrain, "Theater.geo"));
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RunLandport({"elevation", "import", edited, terrain, "--nodata", "-50"}), 0);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Level 0: 360,000 of 1,048,576 posts changed"), std::string::npos) << output;
    EXPECT_EQ(TextOf(ReadBytes(JoinPath(terrain, "Theater.geo"))), TextOf(record));

    const std::vector<int16_t> after = LevelZeroOf(terrain);
    ASSERT_EQ(after.size(), before.size());
    int64_t changed = 0, wrong = 0;
    for (int row = 0; row < kSide; ++row) {
        // The crop's rows count from the north, the level's from the south.
        const int fromNorth = kSide - 1 - row;
        for (int column = 0; column < kSide; ++column) {
            const bool inCrop =
                fromNorth >= kTop && fromNorth < kTop + kCrop && column >= kLeft && column < kLeft + kCrop;
            const size_t i = static_cast<size_t>(row) * kSide + column;
            const bool hole = fromNorth == kTop + kHoleRow && column == kLeft + kHoleColumn;
            changed += after[i] != before[i];
            wrong += after[i] != (hole ? -50 : before[i] + (inCrop ? 100 : 0));
        }
    }
    EXPECT_EQ(changed, 360000);
    EXPECT_EQ(wrong, 0);
}

// A source that covers no post of the theater, or gives no data where it
// does, is refused and changes nothing; one that covers part says how much.
TEST_F(ElevationImport, ASourceCoveringNoPostIsRefusedAndPartCoverageIsSaid) {
    const std::string hill = folder.File("hill.tif");
    ASSERT_TRUE(WriteRaster(hill, HillSource(128, 400.0)));
    ASSERT_EQ(Landport({"elevation", "import", hill, Theater(), "--origin", std::to_string(kOriginX),
                        std::to_string(kOriginY), "--srs", "EPSG:32610"}),
              0);
    // The same hill 1,000 km further north: outside the theater's own grid.
    RasterFixture north = HillSource(128, 400.0);
    north.geotransform[3] += 1e6;
    const std::string far = folder.File("far.tif");
    ASSERT_TRUE(WriteRaster(far, north));
    // A world file's raster in longitude and latitude, without its CRS.
    RasterFixture degrees = HillSource(128, 1.0 / 128);
    degrees.geotransform = {-122.5, 1.0 / 128, 0, 37.5, 0, -1.0 / 128};
    degrees.crs.clear();
    const std::string unnamed = folder.File("degrees.tif");
    ASSERT_TRUE(WriteRaster(unnamed, degrees));

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* said = "";  // besides the file's name and "Nothing was changed."
    };
    // A DEM of no data at all.
    RasterFixture empty = HillSource(128, 400.0);
    empty.hasNoData = true;
    empty.noData = -32768;
    empty.values.assign(empty.values.size(), empty.noData);
    const std::string nothing = folder.File("nothing.tif");
    ASSERT_TRUE(WriteRaster(nothing, empty));
    // Strips of 100,000 x 1 cells, georeferenced (1 m cells between two rows
    // of posts) and plain.
    RasterFixture strip;
    strip.width = 100000;
    strip.height = 1;
    strip.geotransform = {kOriginX - 1000, 1, 0, kOriginY + 10 * kSpacing + 1, 0, -1};
    strip.crs = "EPSG:32610";
    strip.values.assign(100000, 500);
    const std::string placedStrip = folder.File("strip.tif");
    ASSERT_TRUE(WriteRaster(placedStrip, strip));
    strip.geotransform.clear();
    strip.crs.clear();
    const std::string plainStrip = folder.File("strip.png");
    strip.driver = "PNG";
    strip.type = GDT_UInt16;
    ASSERT_TRUE(WriteRaster(plainStrip, strip));

    const Case cases[] = {
        {"an origin in another UTM zone", {hill, Theater(), "--origin", "0", "0", "--srs", "EPSG:32632"}},
        {"longitude and latitude under UTM", {hill, Theater(), "--origin", "-122.4", "36.9", "--srs", "EPSG:32610"},
         "(are the numbers in WGS 84 / UTM zone 10N's units?"},
        {"beyond the theater's own grid", {far, Theater()}},
        {"degrees taken to be in the theater's CRS", {unnamed, Theater()},
         "(the source names no CRS and was taken to be in the theater's; --srs names its own)"},
        // No --srs: the numbers are in the source's CRS.
        {"an area outside the source", {hill, Theater(), "--area", "0", "0", "100000", "100000"},
         "(are the numbers in WGS 84 / UTM zone 10N's units?"},
        {"a DEM without data", {nothing, Theater()}},
        {"a georeferenced strip", {placedStrip, Theater()}},
        {"a plain strip", {plainStrip, Theater()}},
    };
    const auto before = TheaterBytes(Terrain());
    const std::vector<uint8_t> record = ReadBytes(JoinPath(Terrain(), "Theater.geo"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"elevation", "import"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Landport(arguments), 2);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.rfind("landport: " + c.arguments[0] + ": ", 0), 0u) << errors;
        EXPECT_NE(errors.find("Nothing was changed."), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
        EXPECT_EQ(TheaterBytes(Terrain()), before);
        EXPECT_EQ(ReadBytes(JoinPath(Terrain(), "Theater.geo")), record);
    }

    // The western half of the theater's grid.
    RasterFixture half;
    half.width = 256;
    half.height = 512;
    half.geotransform = {kOriginX, kSpacing, 0, kOriginY + kPosts * kSpacing, 0, -kSpacing};
    half.crs = "EPSG:32610";
    half.values.assign(256 * 512, 100);
    ASSERT_TRUE(WriteRaster(folder.File("half.tif"), half));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunLandport({"elevation", "import", folder.File("half.tif"), Theater()}), 0);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Coverage: the source covers 131,072 of the 262,144 posts (50.0 %); the other 131,072 keep "
                          "their elevations"),
              std::string::npos)
        << output;
}

// Web Mercator's metres are 0.67 ground metres at 48 degrees north: a
// theater placed from such a source, or by a corner in it, lies in the UTM
// zone of its middle with the simulator's post spacing on the ground.
TEST_F(ElevationImport, ASourceNotTrueToScaleIsPlacedInItsUtmZone) {
    // 150 x 150 km of Web Mercator around 11.5 E, 48.1 N, with a square of
    // 10 x 10 km on the ground at 1000 m in its middle.
    constexpr double kEarth = 6378137, kLatitude = 48.1 * std::numbers::pi / 180;
    const double middleX = kEarth * 11.5 * std::numbers::pi / 180;
    const double middleY = kEarth * std::log(std::tan(std::numbers::pi / 4 + kLatitude / 2));
    const double perGroundMetre = 1 / std::cos(kLatitude);  // the sphere's scale, close enough for the square
    RasterFixture mercator;
    mercator.width = mercator.height = 300;
    mercator.geotransform = {middleX - 75000, 500, 0, middleY + 75000, 0, -500};
    mercator.crs = "EPSG:3857";
    mercator.values.resize(300 * 300);
    for (int row = 0; row < 300; ++row) {
        for (int column = 0; column < 300; ++column) {
            const double dx = (column + 0.5 - 150) * 500, dy = (row + 0.5 - 150) * 500;
            const double half = 5000 * perGroundMetre;
            const bool inSquare = std::fabs(dx) < half && std::fabs(dy) < half;
            mercator.values[static_cast<size_t>(row) * 300 + column] = inSquare ? 1000 : 0;
        }
    }
    const std::string source = folder.File("mercator.tif");
    ASSERT_TRUE(WriteRaster(source, mercator));

    const double cornerOffset = 64000 * perGroundMetre;
    const std::vector<std::string> placements[] = {
        {},
        {"--origin", std::to_string(middleX - cornerOffset), std::to_string(middleY - cornerOffset), "--srs",
         "EPSG:3857"},
    };
    for (const std::vector<std::string>& placement : placements) {
        SCOPED_TRACE(placement.empty() ? "the source's extent" : "--origin");
        std::vector<std::string> arguments = {"elevation", "import", source, Theater(), "--resample", "nearest"};
        arguments.insert(arguments.end(), placement.begin(), placement.end());
        std::filesystem::remove(kestrel::testing::FsPath(JoinPath(Terrain(), "Theater.geo")));
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(RunLandport(arguments), 0);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("Pseudo-Mercator is not true to scale here (a metre of it is 0.6"), std::string::npos)
            << output;
        EXPECT_NE(output.find("the theater is placed in WGS 84 / UTM zone 32N"), std::string::npos) << output;
        const std::string record = TextOf(ReadBytes(JoinPath(Terrain(), "Theater.geo")));
        EXPECT_NE(record.find("crs: PROJCRS[\"WGS 84 / UTM zone 32N\""), std::string::npos) << record;
        EXPECT_NE(record.find("spacing: 249.934474511718"), std::string::npos) << record;
        // The square's 10 x 10 km hold 1,601 posts of 249.934 m.
        const std::vector<int16_t> grid = LevelZero();
        const auto square = std::count(grid.begin(), grid.end(), static_cast<int16_t>(3281));
        EXPECT_NEAR(static_cast<double>(square), 1601, 80);
    }

    // An --area of 128 x 128 km of Web Mercator's metres there stays in it,
    // its posts a third smaller on the ground than true, as the run says.
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RunLandport({"elevation", "import", source, Theater(), "--area", std::to_string(middleX - 64000),
                           std::to_string(middleY - 64000), std::to_string(middleX + 64000),
                           std::to_string(middleY + 64000), "--srs", "EPSG:3857"}),
              0);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Note: WGS 84 / Pseudo-Mercator is not true to scale here (a metre of it is 0.6"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("a post spans 0.66"), std::string::npos) << output;
    // So does the next import, placed by the record that --area wrote.
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RunLandport({"elevation", "import", source, Theater()}), 0);
    const std::string again = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(again.find("in the theater's own georeference (Theater.geo, WGS 84 / Pseudo-Mercator)"),
              std::string::npos)
        << again;
    EXPECT_NE(again.find("a post spans 0.66"), std::string::npos) << again;
}

// A source without georeference gets its size on the ground from
// --cell-size (else a cell is taken as a post), every number says its unit,
// and a fit far from true scale is refused unless --fit asks for it.
TEST_F(ElevationImport, ASourceWithoutGeoreferenceHasItsSizeOnTheGround) {
    // An 87 x 61 height map of a volcano, as a paint program writes one.
    RasterFixture volcano;
    volcano.driver = "PNG";
    volcano.type = GDT_UInt16;
    volcano.width = 87;
    volcano.height = 61;
    for (int row = 0; row < 61; ++row) {
        for (int column = 0; column < 87; ++column) {
            const double dx = column - 43, dy = row - 30;
            volcano.values.push_back(100 + std::round(3000 * std::exp(-(dx * dx + dy * dy) / 200)));
        }
    }
    const std::string plain = folder.File("volcano.png");
    ASSERT_TRUE(WriteRaster(plain, volcano));
    // 2,000 km of UTM around the zone's middle: 15.6 times the theater's side.
    RasterFixture wide = HillSource(200, 10000.0);
    wide.geotransform[0] = 500000 - 1e6;
    const std::string continent = folder.File("continent.tif");
    ASSERT_TRUE(WriteRaster(continent, wide));
    const std::string hill = folder.File("hill.tif");
    ASSERT_TRUE(WriteRaster(hill, HillSource(128, 400.0)));

    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> options;
        int status;
        const char* said;  // on standard output, or on standard error for a refusal
        // In the theater as the case before left it, with its record;
        // every other case starts in a theater without one.
        bool inRecordOfTheOneBefore = false;
    };
    const Case cases[] = {
        {"a cell taken as a post", plain, {}, 0,
         "a cell of it is 249.934 m on the ground (taken as a post's; --cell-size METRES gives its size)"},
        {"as many posts as cells", plain, {}, 0, "Coverage: the source covers 5,307 of the 262,144 posts"},
        {"30 m cells", plain, {"--cell-size", "30"}, 0, "Coverage: the source covers 80 of the 262,144 posts"},
        {"units of the grid", plain, {"--cell-size", "30"}, 0, "posts of 8.331 source units, 249.934 m on the ground"},
        {"an area of cells", plain, {"--area", "0", "0", "87", "87"}, 0, "a post spans 0.170 times its true size"},
        {"an area of cells far too small", plain, {"--area", "0", "0", "40", "40"}, 2,
         "the theater would be drawn 12.8 times larger than true (a post spans 0.078 times its true size)"},
        {"the same fitted", plain, {"--area", "0", "0", "40", "40", "--fit"}, 0,
         "a post spans 0.078 times its true size"},
        {"a continent", continent, {}, 2, "the theater would be drawn 15.6 times smaller than true"},
        {"a continent's refusal names what places it", continent, {}, 2,
         "Give its place (--origin or --area), or --fit to fit it so all the same."},
        {"a plain map's refusal names its cells' size", plain, {"--area", "0", "0", "40", "40"}, 2,
         "Give its cells' size on the ground or its place (--cell-size METRES or --area), or --fit"},
        {"an area in degrees under UTM", hill, {"--area", "-123", "37", "-122", "38", "--srs", "EPSG:32610"}, 2,
         "drawn 127,966 times larger than true (a post spans 1/127,966 of its true size) (are the numbers in "
         "WGS 84 / UTM zone 10N's units?"},
        {"a continent fitted", continent, {"--fit"}, 0, "a post spans 15.629 times its true size"},
        // The record's scale was chosen when it was made.
        {"the same in the theater's record", continent, {}, 0, "in the theater's own georeference", true},
        {"a cell size for a source with a CRS", hill, {"--cell-size", "30"}, 1,
         "--cell-size is for a source without CRS"},
        {"the same with --area", hill,
         {"--cell-size", "30", "--area", std::to_string(kOriginX), std::to_string(kOriginY),
          std::to_string(kOriginX + 60000), std::to_string(kOriginY + 60000)},
         1, "--cell-size is for a source without CRS; this one is in WGS 84 / UTM zone 10N"},
        {"the same with --origin", hill,
         {"--cell-size", "30", "--origin", std::to_string(kOriginX), std::to_string(kOriginY), "--srs", "EPSG:32610"},
         1, "--cell-size is for a source without CRS; this one is in WGS 84 / UTM zone 10N"},
        {"a cell size for a plain map given a CRS", plain,
         {"--cell-size", "30", "--area", "0", "0", "87", "87", "--srs", "EPSG:32610"}, 1,
         "--cell-size is for a source without CRS; --srs puts this one in WGS 84 / UTM zone 10N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.inRecordOfTheOneBefore) {
            std::filesystem::remove(kestrel::testing::FsPath(JoinPath(Terrain(), "Theater.geo")));
        }
        const auto before = TheaterBytes(Terrain());
        std::vector<std::string> arguments = {"elevation", "import", c.source, Theater(), "--units", "ft"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(RunLandport(arguments), c.status);
        const std::string output = ::testing::internal::GetCapturedStdout();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE((c.status == 0 ? output : errors).find(c.said), std::string::npos) << output << errors;
        if (c.status != 0) {
            EXPECT_EQ(TheaterBytes(Terrain()), before);
        }
    }
}

// A theater's record that does not place the source (a local grid for a
// source with a CRS, --fit) is replaced, and the run says so before it.
TEST_F(ElevationImport, ARecordThatDoesNotPlaceTheSourceIsSaidToBeReplaced) {
    RasterFixture plain;
    plain.driver = "PNG";
    plain.type = GDT_UInt16;
    plain.width = plain.height = 100;
    plain.values.assign(100 * 100, 300);
    ASSERT_TRUE(WriteRaster(folder.File("plain.png"), plain));
    const std::string hill = folder.File("hill.tif");
    ASSERT_TRUE(WriteRaster(hill, HillSource(128, 400.0)));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;  // after the run that writes the record
        const char* said;
    };
    const Case cases[] = {
        {"a local grid's record", {"elevation", "import", hill, Theater()},
         "Note: Theater.geo is a local grid without CRS, and the source has one: the theater is placed anew, and "
         "Theater.geo with it\n"},
        {"--fit", {"elevation", "import", hill, Theater(), "--fit"},
         "Note: --fit fits the source to the whole grid: the theater is placed anew, and Theater.geo with it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(kestrel::testing::FsPath(JoinPath(Terrain(), "Theater.geo")));
        // A record of the source's own kind first: a local grid for the
        // plain map, UTM for the hill.
        const bool local = std::string(c.name) != "--fit";
        ASSERT_EQ(Landport({"elevation", "import", local ? folder.File("plain.png") : hill, Theater()}), 0);
        const std::vector<uint8_t> record = ReadBytes(JoinPath(Terrain(), "Theater.geo"));
        ASSERT_EQ(TextOf(record).find("crs: none") != std::string::npos, local);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(RunLandport(c.arguments), 0);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(output.rfind(c.said, 0), 0u) << output;
        EXPECT_NE(ReadBytes(JoinPath(Terrain(), "Theater.geo")), record);
    }
}

// A patch finer than the posts changes every post it covers, those on its
// edges too: none of them takes --nodata.
TEST_F(ElevationImport, APatchFinerThanThePostsChangesEveryPostItCovers) {
    const std::string hill = folder.File("hill.tif");
    ASSERT_TRUE(WriteRaster(hill, HillSource(128, 400.0)));
    ASSERT_EQ(Landport({"elevation", "import", hill, Theater(), "--origin", std::to_string(kOriginX),
                        std::to_string(kOriginY), "--srs", "EPSG:32610"}),
              0);
    // A plain height map of 87 x 61 cells of 30 m in the theater's middle.
    RasterFixture patch;
    patch.driver = "PNG";
    patch.type = GDT_UInt16;
    patch.width = 87;
    patch.height = 61;
    patch.values.assign(87 * 61, 1234);
    ASSERT_TRUE(WriteRaster(folder.File("patch.png"), patch));
    const std::vector<int16_t> before = LevelZero();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RunLandport({"elevation", "import", folder.File("patch.png"), Theater(), "--cell-size", "30", "--nodata",
                           "-3333"}),
              0);
    const std::string output = ::testing::internal::GetCapturedStdout();
    const std::vector<int16_t> after = LevelZero();
    // 2,610 x 1,830 m hold 10 x 8 post middles.
    const auto raised = std::count(after.begin(), after.end(), static_cast<int16_t>(4049));
    EXPECT_EQ(raised, 80);
    EXPECT_NE(output.find("Coverage: the source covers " + std::to_string(raised) + " of"), std::string::npos) << output;
    EXPECT_EQ(std::count(after.begin(), after.end(), static_cast<int16_t>(-3333)), 0) << output;
    int64_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, raised);
}

}  // namespace
}  // namespace kestrel::landport
