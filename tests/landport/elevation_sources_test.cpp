// What landport takes from an elevation source and which sources it
// refuses before any file of the theater is touched: the band's own scale
// and offset, imports that would clamp, files that are no regular files or
// lie on the network, VRTs naming what is no elevation data, and sources
// too large to read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "core/theater_level.h"
#include "landport/gdal_library.h"
#include "core/open_theater.h"
#include "landport/landport_main.h"
#include "landport/raster_fixtures.h"
#include "landport/source_files.h"
#include "landport/theater_location.h"
#include "support/test_platform.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landport {
namespace {

using kestrel::testing::EndProcessAfter;
using kestrel::testing::NotAFile;
using kestrel::testing::PutNotAFile;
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

class ElevationSources : public ::testing::Test {
protected:
    void SetUp() override {
        ConsoleCapture quiet;
        std::filesystem::create_directories(kestrel::testing::FsPath(Terrain()));
        ASSERT_EQ(GenerateSampleTheater(Terrain(), {kSegments, 5}), 0);
        StartGdal();
    }

    std::string Theater() const { return folder.File("theater"); }
    std::string Terrain() const { return JoinPath(Theater(), "terrain"); }

    // Runs landport; what it printed goes to out and errors.
    static int Landport(const std::vector<std::string>& arguments, std::string* out = nullptr,
                        std::string* errors = nullptr) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = RunLandport(arguments);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        const std::string failed = ::testing::internal::GetCapturedStderr();
        if (out != nullptr) *out = printed;
        if (errors != nullptr) *errors = failed;
        return status;
    }

    std::vector<std::vector<uint8_t>> TheaterBytes() const {
        std::vector<std::vector<uint8_t>> files;
        for (const char* name : kTheaterFiles) files.push_back(ReadBytes(JoinPath(Terrain(), name)));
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

    void WriteRecord() const { testing::WriteUtmRecord(Terrain()); }

    TempFolder folder;
};

TEST_F(ElevationSources, ANormalisedPngExportComesBackThroughTheBandsScaleAndOffset) {
    WriteRecord();
    const std::vector<int16_t> before = LevelZero();
    const auto [lowest, highest] = std::minmax_element(before.begin(), before.end());
    // A range some thousand feet wider than the level's, so that 0 and 65535
    // are not its own lowest and highest posts.
    const std::string low = std::to_string(*lowest - 1442), high = std::to_string(*highest + 3000);
    const std::string png = folder.File("normalised.png");
    ASSERT_EQ(Landport({"elevation", "export", Theater(), png, "--format", "PNG", "--units", "ft", "--z-range", low,
                        high}),
              0);
    // Another level 0, so that only the import can bring the first back.
    {
        ConsoleCapture quiet;
        ASSERT_EQ(GenerateSampleTheater(Terrain(), {kSegments, 9}), 0);
    }
    ASSERT_NE(LevelZero(), before);
    std::string out, errors;
    ASSERT_EQ(Landport({"elevation", "import", png, Theater()}, &out, &errors), 0) << errors;
    EXPECT_EQ(LevelZero(), before);
    EXPECT_NE(out.find("Values: the band's scale "), std::string::npos) << out;
    EXPECT_NE(out.find(" and offset " + low + " applied"), std::string::npos) << out;
    EXPECT_NE(out.find(" 0 posts clamped"), std::string::npos) << out;

    // An explicit --z-range wins over the band's, and says so.
    ASSERT_EQ(Landport({"elevation", "import", png, Theater(), "--z-range", "0", "6553.5", "--units", "ft"}, &out,
                       &errors),
              0)
        << errors;
    EXPECT_NE(out.find("Note: --z-range is used in place of the band's scale "), std::string::npos) << out;
    EXPECT_NE(out.find("Unit: ft (from the source), a normalised height map from 0.00 to 6553.50 ft\n"),
              std::string::npos)
        << out;
    EXPECT_NE(LevelZero(), before);
}

// A constant source over the whole theater.
RasterFixture Constant(GDALDataType type, double value) {
    RasterFixture source;
    source.type = type;
    source.width = source.height = 64;
    source.geotransform = {kOriginX, kPosts * kSpacing / 64, 0, kOriginY + kPosts * kSpacing, 0,
                           -kPosts * kSpacing / 64};
    source.crs = "EPSG:32610";
    source.values.assign(64 * 64, value);
    return source;
}

TEST_F(ElevationSources, AnImportThatWouldClampManyPostsIsRefusedUnlessClampIsGiven) {
    // A 16-bit height map of 0..65535 taken as metres: most posts beyond
    // 32,767 ft.
    RasterFixture source = Constant(GDT_UInt16, 30000);
    const std::string path = folder.File("normalised.tif");
    ASSERT_TRUE(WriteRaster(path, source));
    const auto before = TheaterBytes();
    std::string out, errors;
    EXPECT_EQ(Landport({"elevation", "import", path, Theater()}, &out, &errors), 2);
    EXPECT_EQ(TheaterBytes(), before);
    EXPECT_FALSE(NameExists(GeoreferencePath(Terrain())));
    EXPECT_NE(errors.find(path + ": 262,144 of 262,144 posts (100.0 %) would be clamped"), std::string::npos)
        << errors;
    for (const char* hint : {"--z-range LOW HIGH", "--units", "--clamp"}) {
        EXPECT_NE(errors.find(hint), std::string::npos) << hint << errors;
    }

    // A DEM whose cells without data hold -9999 m, which it does not
    // declare: the advice is its no-data value, not another unit.
    RasterFixture holes = Constant(GDT_Float32, 100);
    std::fill(holes.values.begin(), holes.values.begin() + 64 * 16, -9999);
    const std::string undeclared = folder.File("undeclared.tif");
    ASSERT_TRUE(WriteRaster(undeclared, holes));
    EXPECT_EQ(Landport({"elevation", "import", undeclared, Theater()}, &out, &errors), 2);
    EXPECT_EQ(TheaterBytes(), before);
    EXPECT_NE(errors.find(" would be clamped to -32,768 ft, the lowest a theater holds: does the source mark cells "
                          "without data with a value (such as -9999 or -32768) that it does not declare?"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("gdal_translate -a_nodata VALUE SOURCE COPY.tif"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("--units"), std::string::npos) << errors;

    struct Case {
        const char* name;
        std::vector<std::string> options;
        int16_t feet;
    };
    const Case cases[] = {
        {"clamped on request", {"--clamp"}, 32767},
        {"the right mapping", {"--z-range", "0", "6553.5", "--units", "ft"}, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"elevation", "import", path, Theater()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Landport(arguments, &out, &errors), 0) << errors;
        const std::vector<int16_t> grid = LevelZero();
        EXPECT_EQ(grid[0], c.feet);
        EXPECT_EQ(grid[grid.size() / 2 + 7], c.feet);
    }
}

// Runs landport in a child that ends itself should the run block or never
// end (after minutes: a loaded machine must not end a run that works), and
// whose memory is bounded where a bound can be set.  The child exits with
// landport's status; what it prints on standard error must hold message.
#define EXPECT_REFUSED_IN_CHILD(arguments, message)                                               \
    EXPECT_EXIT(                                                                                  \
        {                                                                                         \
            EndProcessAfter(300);                                                                 \
            if (kestrel::testing::CanLimitMemory()) kestrel::testing::LimitMemoryToCurrentPlus(uint64_t{2} << 30); \
            std::_Exit(RunLandport(arguments));                                                   \
        },                                                                                        \
        ::testing::ExitedWithCode(2), message)

// A VRT of one Int16 band of 8 x 8 cells whose source is name: a simple
// source (another raster) or a raw band's bytes (with the layout's elements
// given).
std::string VrtNaming(const std::string& name, bool raw, const std::string& layout = "") {
    const std::string source = "<SourceFilename relativeToVRT=\"0\">" + name + "</SourceFilename>" + layout;
    return std::string("<VRTDataset rasterXSize=\"8\" rasterYSize=\"8\">\n") +
           (raw ? "  <VRTRasterBand dataType=\"Int16\" band=\"1\" subClass=\"VRTRawRasterBand\">\n    " + source +
                      "\n"
                : "  <VRTRasterBand dataType=\"Int16\" band=\"1\">\n    <SimpleSource>" + source +
                      "<SourceBand>1</SourceBand></SimpleSource>\n") +
           "  </VRTRasterBand>\n</VRTDataset>\n";
}

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, {text.begin(), text.end()}); }

TEST_F(ElevationSources, OnlyRegularLocalFilesAreReadUnlessTheNetworkIsAllowed) {
    const std::string hill = folder.File("hill.tif");
    ASSERT_TRUE(WriteRaster(hill, Constant(GDT_Int16, 100)));
    const std::string other = folder.File("other.tif");
    ASSERT_TRUE(WriteRaster(other, Constant(GDT_Int16, 100)));
    const std::string pipe = PutNotAFile(folder.File("pipe.tif"), NotAFile::kPipe);
    const std::string device = PutNotAFile(folder.File("device.tif"), NotAFile::kDevice);
    ASSERT_FALSE(pipe.empty());
    ASSERT_FALSE(device.empty());
    WriteText(folder.File("pipe-source.vrt"), VrtNaming(pipe, false));
    WriteText(folder.File("deeper.vrt"), VrtNaming(folder.File("pipe-source.vrt"), false));
    WriteText(folder.File("network-source.vrt"), VrtNaming("/vsis3/bucket/dem.tif", false));

    struct Case {
        const char* name;
        std::string source;
        const char* message;
    };
    std::vector<Case> cases = {
        {"a named pipe", pipe, "it is a named pipe: landport reads only regular files"},
        {"a device", device, "it is a device: landport reads only regular files"},
        {"a VRT naming a pipe", folder.File("pipe-source.vrt"), "is a named pipe: landport reads only regular files"},
        {"a VRT naming that VRT", folder.File("deeper.vrt"), "is a named pipe: landport reads only regular files"},
        // A driver's connection string that names the file last.
        {"a TIFF directory of a pipe", "GTIFF_DIR:1:" + pipe, "is a named pipe: landport reads only regular files"},
        // Every file a connection string names is checked, not the first.
        {"a connection string naming a raster, then a pipe", "NETCDF:" + other + ":" + pipe,
         "is a named pipe: landport reads only regular files"},
        {"/vsicurl/", "/vsicurl/http://127.0.0.1:9/dem.tif", "it is read over the network \\(/vsicurl/\\)"},
        {"a URL", "https://127.0.0.1:9/dem.tif", "it is read over the network \\(https://\\)"},
        {"a VRT naming /vsis3/", folder.File("network-source.vrt"), "is read over the network \\(/vsis3/\\)"},
        // With its credentials in the environment, this driver asks a
        // server on its own.
        {"a network service's driver", "EEDAI:projects/earthengine-public/assets/USGS/SRTMGL1_003",
         "it is read over the network \\(EEDAI:\\)"},
    };
    if (kestrel::testing::NotAFileStandsAtItsPath(NotAFile::kPipe)) {
        // A file GDAL reads with the source, beside it.
        ASSERT_EQ(PutNotAFile(hill + ".aux.xml", NotAFile::kPipe), hill + ".aux.xml");
        cases.push_back({"a pipe beside it", hill, "hill.tif.aux.xml, beside .* is a named pipe"});
    }
    // POSIX forks without a new start, so the child finds the files made
    // above; Windows starts the test again, which makes its own.
    GTEST_FLAG_SET(death_test_style, "fast");
    const auto before = TheaterBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* command : {"elevation", "image"}) {
            const std::vector<std::string> arguments = {command, "import", c.source, Theater()};
            EXPECT_REFUSED_IN_CHILD(arguments, c.message) << command;
            EXPECT_EQ(TheaterBytes(), before);
        }
    }
    // A Windows path after a driver's colon is no URL; a URL there is one.
    EXPECT_EQ(NetworkFileSystemOf("NETCDF:\\\\server\\share\\dem.nc:height"), "");
    EXPECT_EQ(NetworkFileSystemOf("GTIFF_DIR:1:C:\\maps\\dem.tif"), "");
    EXPECT_EQ(NetworkFileSystemOf("NETCDF:https://127.0.0.1:9/dem.nc:height"), "https://");
    // --allow-network hands the name to GDAL, which finds no server there.
    std::string errors;
    EXPECT_EQ(Landport({"elevation", "import", "/vsicurl/http://127.0.0.1:1/dem.tif", Theater(), "--allow-network"},
                       nullptr, &errors),
              2);
    EXPECT_NE(errors.find("GDAL cannot read it"), std::string::npos) << errors;
    EXPECT_EQ(TheaterBytes(), before);
    // GDAL's cache is bounded, unless the user sets it.
    if (!kestrel::testing::GetVariable("GDAL_CACHEMAX")) {
        EXPECT_LE(GDALGetCacheMax64(), int64_t{256} << 20);
    }
}

// A hand-made TIFF header of a width x height RGBA image whose only strip
// holds 16 bytes: a few hundred bytes that claim gigabytes.
std::vector<uint8_t> ClaimingTiff(uint32_t width, uint32_t height) {
    std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint32_t v) { file.push_back(v & 0xff), file.push_back((v >> 8) & 0xff); };
    auto put32 = [&](uint32_t v) { put16(v & 0xffff), put16(v >> 16); };
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t entries = 11, extra = 8 + 2 + entries * 12 + 4;  // where the bits per sample go
    const Entry ifd[] = {
        {256, 4, 1, width},      {257, 4, 1, height}, {258, 3, 4, extra},      {259, 3, 1, 8},
        {262, 3, 1, 2},          {273, 4, 1, extra + 8}, {277, 3, 1, 4},       {278, 4, 1, height},
        {279, 4, 1, 16},         {284, 3, 1, 1},      {338, 3, 1, 2},
    };
    put16(entries);
    for (const Entry& e : ifd) {
        put16(e.tag), put16(e.type), put32(e.count);
        if (e.type == 3 && e.count == 1) put16(e.value), put16(0);
        else put32(e.value);
    }
    put32(0);
    for (int i = 0; i < 4; ++i) put16(8);
    file.resize(file.size() + 16, 0);
    return file;
}

TEST_F(ElevationSources, SourcesTooLargeToReadAreRefusedBeforeTheirPixels) {
    // 65,000 x 65,000 RGBA in one strip, from a few hundred bytes.
    const std::string claiming = folder.File("claiming.tif");
    WriteBytes(claiming, ClaimingTiff(65000, 65000));
    {
        const Dataset opened = OpenRaster(claiming);
        ASSERT_TRUE(opened) << LastGdalError();
        ASSERT_EQ(GDALGetRasterXSize(opened.get()), 65000);
        ASSERT_EQ(GDALGetRasterCount(opened.get()), 4);
    }
    // 10^6 x 10^6 cells, georeferenced, of sparse tiles: half a megabyte.
    const std::string sparse = folder.File("sparse.tif");
    {
        const char* const create[] = {"TILED=YES", "BLOCKXSIZE=4096", "BLOCKYSIZE=4096", "COMPRESS=DEFLATE",
                                      "SPARSE_OK=TRUE", nullptr};
        Dataset made(GDALCreate(GDALGetDriverByName("GTiff"), sparse.c_str(), 1000000, 1000000, 1, GDT_Byte,
                                const_cast<char**>(create)));
        ASSERT_TRUE(made) << LastGdalError();
        double transform[6] = {kOriginX, 1, 0, kOriginY + 1000000, 0, -1};
        GDALSetGeoTransform(made.get(), transform);
        GDALSetSpatialRef(made.get(), SpatialReferenceFromUser("EPSG:32610").get());
    }
    ASSERT_LT(std::filesystem::file_size(kestrel::testing::FsPath(sparse)), 4u << 20);

    GTEST_FLAG_SET(death_test_style, "fast");
    const auto before = TheaterBytes();
    const std::vector<std::string> images = {"image", "import", claiming, Theater()};
    EXPECT_REFUSED_IN_CHILD(images, "claiming.tif: it is 65,000 x 65,000 pixels, larger than the theater's largest level");
    EXPECT_EQ(TheaterBytes(), before);
    // The copy's cells in the unit of the source's CRS.
    const std::vector<std::string> placed = {"elevation", "import", sparse, Theater()};
    EXPECT_REFUSED_IN_CHILD(placed, "gdalwarp -tr with about 122\\.1 metre a cell\\)");
    EXPECT_EQ(TheaterBytes(), before);
    for (const std::string& source : {claiming, sparse}) {
        SCOPED_TRACE(source);
        // The header claims no place: --fit lets it reach the reading.
        std::vector<std::string> elevations = {"elevation", "import", source, Theater()};
        if (source == claiming) elevations.push_back("--fit");
        EXPECT_REFUSED_IN_CHILD(elevations, "the part the theater needs means decoding .* cells, more than the "
                                            "4\\.3 billion an import reads\\.  Give it overviews .* a cell\\)");
        EXPECT_EQ(TheaterBytes(), before);
    }
}

TEST_F(ElevationSources, ASourceFarFinerThanThePostsIsReadAtTheResolutionTheyNeed) {
    // 500 m everywhere, in 40 x 40 cells a post: a VRT stretching a small
    // GeoTIFF over 20,480 x 20,480 cells of 6.25 m.
    RasterFixture small = Constant(GDT_Int16, 500);
    const std::string tif = folder.File("small.tif");
    ASSERT_TRUE(WriteRaster(tif, small));
    const int cells = kPosts * 40;
    const double size = kPosts * kSpacing / cells;
    char transform[256];
    std::snprintf(transform, sizeof transform, "%.10f, %.10f, 0, %.10f, 0, %.10f", kOriginX, size,
                  kOriginY + kPosts * kSpacing, -size);
    const std::string side = std::to_string(cells);
    WriteText(folder.File("fine.vrt"),
              "<VRTDataset rasterXSize=\"" + side + "\" rasterYSize=\"" + side + "\">\n  <SRS>EPSG:32610</SRS>\n" +
                  "  <GeoTransform>" + transform + "</GeoTransform>\n" +
                  "  <VRTRasterBand dataType=\"Int16\" band=\"1\">\n    <SimpleSource>\n" +
                  "      <SourceFilename relativeToVRT=\"1\">small.tif</SourceFilename><SourceBand>1</SourceBand>\n" +
                  "      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"64\" ySize=\"64\"/>\n" +
                  "      <DstRect xOff=\"0\" yOff=\"0\" xSize=\"" + side + "\" ySize=\"" + side + "\"/>\n" +
                  "    </SimpleSource>\n  </VRTRasterBand>\n</VRTDataset>\n");
    std::string out, errors;
    ASSERT_EQ(Landport({"elevation", "import", folder.File("fine.vrt"), Theater()}, &out, &errors), 0) << errors;
    EXPECT_NE(out.find("Read: 8,192 x 8,192 cells, 16 a post (the source has 40.0), averaged by GDAL"),
              std::string::npos)
        << out;
    const std::vector<int16_t> grid = LevelZero();
    EXPECT_EQ(grid[0], 1640);
    EXPECT_EQ(grid[grid.size() / 2 + 3], 1640);
    // A source of a few cells a post is read as it is.
    ASSERT_EQ(Landport({"elevation", "import", tif, Theater()}, &out, &errors), 0) << errors;
    EXPECT_EQ(out.find("Read: "), std::string::npos) << out;
}

// A source's overviews change what a far finer source costs to read, not
// what it gives: the warp averages every cell it reads, and a source read as
// it is reads no overview at all.
TEST_F(ElevationSources, OverviewsLeaveAnImportAsItIs) {
    WriteRecord();
    struct Case {
        const char* name;
        int cellsPerPost;
        int16_t largestDifference;  // feet, from the same source without overviews
    };
    const Case cases[] = {
        {"read reduced", 40, 1},
        {"read as it is", 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 32 x 32 posts of ridges, in the theater's south-west.
        RasterFixture ridges;
        ridges.width = ridges.height = 32 * c.cellsPerPost;
        const double cell = kSpacing / c.cellsPerPost;
        ridges.geotransform = {kOriginX, cell, 0, kOriginY + 32 * kSpacing, 0, -cell};
        ridges.crs = "EPSG:32610";
        for (int row = 0; row < ridges.height; ++row) {
            for (int column = 0; column < ridges.width; ++column) {
                ridges.values.push_back(1000 + 600 * std::sin(column * cell / 300) * std::cos(row * cell / 370));
            }
        }
        const std::string plain = folder.File(std::string("plain-") + c.name + ".tif");
        const std::string withOverviews = folder.File(std::string("overviews-") + c.name + ".tif");
        ASSERT_TRUE(WriteRaster(plain, ridges));
        ASSERT_TRUE(WriteRaster(withOverviews, ridges));
        {
            Dataset dataset(GDALOpen(withOverviews.c_str(), GA_Update));
            ASSERT_TRUE(dataset);
            int levels[] = {2, 4, 8, 16};
            ASSERT_EQ(GDALBuildOverviews(dataset.get(), "AVERAGE", 4, levels, 0, nullptr, nullptr, nullptr), CE_None);
        }
        std::vector<std::vector<int16_t>> grids;
        for (const std::string& source : {plain, withOverviews}) {
            std::string out, errors;
            ASSERT_EQ(Landport({"elevation", "import", source, Theater()}, &out, &errors), 0) << errors;
            grids.push_back(LevelZero());
        }
        int largest = 0;
        for (size_t i = 0; i < grids[0].size(); ++i) largest = std::max(largest, std::abs(grids[0][i] - grids[1][i]));
        EXPECT_LE(largest, c.largestDifference);
    }
}

TEST_F(ElevationSources, VrtsAndImagesThatHoldNoHeightsAreRefused) {
    // Raw bands of 8 x 8 Int16 cells (128 bytes) reading a folder, a device,
    // the VRT itself and a file too short for them.
    std::filesystem::create_directories(kestrel::testing::FsPath(folder.File("a-folder")));
    const std::string device = PutNotAFile(folder.File("zero"), NotAFile::kDevice);
    ASSERT_FALSE(device.empty());
    WriteBytes(folder.File("short.raw"), std::vector<uint8_t>(127, 7));
    WriteText(folder.File("folder.vrt"), VrtNaming(folder.File("a-folder"), true));
    WriteText(folder.File("device.vrt"), VrtNaming(device, true));
    WriteText(folder.File("itself.vrt"), VrtNaming(folder.File("itself.vrt"), true));
    WriteText(folder.File("short.vrt"), VrtNaming(folder.File("short.raw"), true));
    WriteBytes(folder.File("enough.raw"), std::vector<uint8_t>(128, 0));
    WriteText(folder.File("enough.vrt"), VrtNaming(folder.File("enough.raw"), true));
    // Rows from the last one back, as Landtweak's files are read north up.
    WriteText(folder.File("backwards.vrt"),
              VrtNaming(folder.File("enough.raw"), true,
                        "<ImageOffset>112</ImageOffset><PixelOffset>2</PixelOffset><LineOffset>-16</LineOffset>"));
    // A painted map: palette indices, not heights.
    {
        Dataset memory(GDALCreate(GDALGetDriverByName("MEM"), "", 64, 64, 1, GDT_Byte, nullptr));
        ASSERT_TRUE(memory);
        GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
        for (short i = 0; i < 4; ++i) {
            const GDALColorEntry entry = {static_cast<short>(i * 60), 100, 200, 255};
            GDALSetColorEntry(table, i, &entry);
        }
        GDALSetRasterColorTable(GDALGetRasterBand(memory.get(), 1), table);
        GDALDestroyColorTable(table);
        Dataset png(GDALCreateCopy(GDALGetDriverByName("PNG"), folder.File("indexed.png").c_str(), memory.get(), FALSE,
                                   nullptr, nullptr, nullptr));
        ASSERT_TRUE(png);
    }

    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"folder.vrt", " is a folder: landport reads only regular files"},
        {"device.vrt", " is a device: landport reads only regular files"},
        {"itself.vrt", "itself.vrt names itself: a VRT cannot be its own source"},
        {"short.vrt", ") holds 127 bytes, fewer than the 128 its band reads"},
        {"indexed.png", "indexed.png: it is an indexed image: its band holds the indices of a palette of 4 colours"},
    };
    const auto before = TheaterBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string errors;
        EXPECT_EQ(Landport({"elevation", "import", folder.File(c.name), Theater()}, nullptr, &errors), 2);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_EQ(TheaterBytes(), before);
        EXPECT_FALSE(NameExists(GeoreferencePath(Terrain())));
    }
    std::string errors;
    // A raw band whose file holds all of its cells imports, whichever way
    // its rows run.
    for (const char* name : {"enough.vrt", "backwards.vrt"}) {
        EXPECT_EQ(Landport({"elevation", "import", folder.File(name), Theater()}, nullptr, &errors), 0) << errors;
    }
}

}  // namespace
}  // namespace kestrel::landport
