// What landport takes from an elevation source and which sources it
// refuses before any file of the theater is touched: the band's own scale
// and offset, imports that would clamp, files that are no regular files or
// lie on the network, VRTs naming what is no elevation data, and sources
// too large to read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "core/theater_level.h"
#include "landport/gdal_library.h"
#include "landport/georeference_record.h"
#include "landport/landport_main.h"
#include "landport/raster_fixtures.h"
#include "landport/theater_location.h"
#include "support/test_platform.h"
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

    void WriteRecord() const {
        GeoreferenceRecord record;
        record.crsWkt = WktOf(SpatialReferenceFromUser("EPSG:32610").get());
        record.originX = kOriginX;
        record.originY = kOriginY;
        record.spacing = kSpacing;
        record.posts = kPosts;
        const std::string text = FormatGeoreference(record);
        WriteBytes(GeoreferencePath(Terrain()), {text.begin(), text.end()});
    }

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

}  // namespace
}  // namespace kestrel::landport
