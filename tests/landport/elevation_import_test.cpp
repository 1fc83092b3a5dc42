// landport elevation import on generated theaters and rasters GDAL writes:
// the result equals Landtweak's own commands on the same warp, the grid's
// orientation, units, no data, clamping, and refusals that change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gdal_utils.h>

#include "console/console.h"
#include "core/file_system.h"
#include "core/theater_level.h"
#include "landport/gdal_library.h"
#include "landport/landport_main.h"
#include "landport/raster_fixtures.h"
#include "landport/theater_location.h"
#include "landtweak/landtweak_main.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"

namespace kestrel::landport {
namespace {

using kestrel::testing::ReadBytes;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;
using testing::RasterFixture;
using testing::WriteRaster;

constexpr int kSegments = 8;
constexpr int32_t kPosts = 512;  // level 0 of an 8-segment theater
constexpr double kSpacing = kLevelZeroPostSpacingFeet * kMetresPerFoot;  // metres
constexpr double kOriginX = 480000, kOriginY = 4080000;

const char* const kTheaterFiles[] = {"Theater.L0", "Theater.L1", "Theater.L2", "Theater.L3", "Theater.L4",
                                     "Theater.L5", "Theater.O0", "Theater.O1", "Theater.O2", "Theater.O3",
                                     "Theater.O4", "Theater.O5", "THEATER.MEA", "Theater.map"};

// A hill in metres over the theater's middle, a sea below zero in the south
// and a marker in the north-west corner, in UTM zone 10N.
RasterFixture HillSource(int cells, double cellSize) {
    RasterFixture source;
    source.width = source.height = cells;
    source.geotransform = {kOriginX, cellSize, 0, kOriginY + cells * cellSize, 0, -cellSize};
    source.crs = "EPSG:32610";
    source.values.resize(static_cast<size_t>(cells) * cells);
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const double dx = column - cells / 2.0, dy = row - cells / 2.0;
            double value = 1200 * std::exp(-(dx * dx + dy * dy) / (cells * cells / 12.0)) - 30 + 0.1 * (cells - row);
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
        StartGdal();
    }

    std::string Terrain() const { return folder.File("theater") + kestrel::testing::kSeparator + "terrain"; }
    std::string Theater() const { return folder.File("theater"); }

    int Landport(std::vector<std::string> arguments) const {
        arguments.push_back("-q");
        return RunLandport(arguments);
    }

    std::vector<std::vector<uint8_t>> TheaterBytes(const std::string& terrain) const {
        std::vector<std::vector<uint8_t>> files;
        for (const char* name : kTheaterFiles) files.push_back(ReadBytes(JoinPath(terrain, name)));
        return files;
    }

    std::vector<int16_t> LevelZero() const {
        TheaterLClass level;
        level.lod = 0;
        level.lFilePath = JoinPath(Terrain(), "Theater.L0");
        level.oFilePath = JoinPath(Terrain(), "Theater.O0");
        std::string damage;
        EXPECT_EQ(level.Load(damage), 0) << damage;
        return {level.elevations.begin(), level.elevations.end()};
    }

    // The level-0 post at (row counted from the south, column).
    static int16_t Post(const std::vector<int16_t>& grid, int row, int column) {
        return grid[static_cast<size_t>(row) * kPosts + column];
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
    std::filesystem::create_directories(twin);
    {
        ConsoleCapture quiet;
        ASSERT_EQ(GenerateSampleTheater(twin, {kSegments, 5}), 0);
    }
    const std::string side = std::to_string(kPosts * kSpacing);
    std::vector<std::string> texts = {"-of", "MEM", "-t_srs", "EPSG:32610", "-te", "485000", "4083000",
                                      std::to_string(485000 + kPosts * kSpacing),
                                      std::to_string(4083000 + kPosts * kSpacing), "-ts", "512", "512", "-r", "average",
                                      "-ot", "Float32", "-dstnodata", "nan"};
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
    for (int row = kPosts - 1; row >= 0; --row) {
        for (int column = 0; column < kPosts; ++column) {
            const float cell = cells[static_cast<size_t>(row) * kPosts + column];
            const int16_t feet = std::isnan(cell) ? 0 : static_cast<int16_t>(std::lround(cell / 0.3048));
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
    for (double& value : plain.values) value = std::max(0.0, value);
    const std::string png = folder.File("north.png");
    ASSERT_TRUE(WriteRaster(png, plain));

    for (const std::string& source : {tif, png}) {
        SCOPED_TRACE(source);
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
        tile.geotransform[0] += half * 100 * 300.0;
        tile.values.clear();
        for (int row = 0; row < 200; ++row) {
            const auto first = whole.values.begin() + row * 200 + half * 100;
            tile.values.insert(tile.values.end(), first, first + 100);
        }
        tiles.push_back(folder.File("tile" + std::to_string(half) + ".tif"));
        ASSERT_TRUE(WriteRaster(tiles.back(), tile));
    }
    const char* tileNames[] = {tiles[0].c_str(), tiles[1].c_str()};
    Dataset mosaic(GDALBuildVRT(folder.File("mosaic.vrt").c_str(), 2, nullptr, tileNames, nullptr, nullptr));
    ASSERT_TRUE(mosaic);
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
    EXPECT_EQ(Landport({"elevation", "import", folder.File("hill.tif"), Theater()}), 4);
    EXPECT_EQ(TheaterBytes(Terrain()), before);
    EXPECT_FALSE(NameExists(JoinPath(Terrain(), "Theater.geo")));
}

}  // namespace
}  // namespace kestrel::landport
