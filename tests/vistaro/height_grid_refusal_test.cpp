// Bad height-grid files are refused with a result code, the mesh left as it
// was, so that the viewer shows its "not valid" message and ends with code 10.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/test_platform.h"
#include "support/test_support.h"
#include "vistaro/core/height_grid.h"
#include "vistaro/core/terrain_mesh.h"
#include "vistaro/height_grid_fixture.h"

namespace kestrel::vistaro {
namespace {

using testing::HeightGridBytes;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Works on its own copy, so the caller's bytes stay whole. The length must not exceed the size,
// since resize would then pad with zeros instead of cutting.
std::vector<uint8_t> FirstBytes(std::vector<uint8_t> bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

TEST(HeightGridRefusal, BadFilesLeaveTheMeshAlone) {
    // Nine samples make a full 3 x 3 grid. With the 8-byte header the file is 26 bytes long, so
    // each case below can break one thing and leave the rest valid.
    const std::vector<int16_t> nine = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    // A cut at 8 + 17 leaves the ninth sample with one of its two bytes. Counts 1 and 3 both have
    // a truncated root of 1, which gives no cell. INT_MAX has a usable root, 46340, so it passes
    // the count check and fails because the samples are not there.
    const Case cases[] = {
        {"empty", {}, kHeightGridMissingHeader},
        {"half a header", FirstBytes(HeightGridBytes(9, 1.0f, nine), 6), kHeightGridMissingHeader},
        {"header only", HeightGridBytes(9, 1.0f, {}), kHeightGridMissingSamples},
        {"one sample short", FirstBytes(HeightGridBytes(9, 1.0f, nine), 8 + 17), kHeightGridMissingSamples},
        {"count 1 (n = 1)", HeightGridBytes(1, 1.0f, nine), kHeightGridBadSampleCount},
        {"count 3 (n = 1)", HeightGridBytes(3, 1.0f, nine), kHeightGridBadSampleCount},
        {"count 0", HeightGridBytes(0, 1.0f, nine), kHeightGridBadSampleCount},
        {"negative count", HeightGridBytes(-9, 1.0f, nine), kHeightGridBadSampleCount},
        {"most negative count", HeightGridBytes(INT_MIN, 1.0f, nine), kHeightGridBadSampleCount},
        {"largest count", HeightGridBytes(INT_MAX, 1.0f, nine), kHeightGridMissingSamples},
        {"zero spacing", HeightGridBytes(9, 0.0f, nine), kHeightGridBadSpacing},
        {"negative zero spacing", HeightGridBytes(9, -0.0f, nine), kHeightGridBadSpacing},
        {"infinite spacing", HeightGridBytes(9, kInfinity, nine), kHeightGridBadSpacing},
        {"negative infinite spacing", HeightGridBytes(9, -kInfinity, nine), kHeightGridBadSpacing},
        {"NaN spacing", HeightGridBytes(9, kNaN, nine), kHeightGridBadSpacing},
        {"negative NaN spacing", HeightGridBytes(9, -kNaN, nine), kHeightGridBadSpacing},
    };
    kestrel::testing::TempFolder folder;
    const std::string good = folder.File("good.raw");
    // A 2 x 2 grid with values unlike those in the bad files: any part of a bad file that reached
    // the mesh would show in the checks below.
    kestrel::testing::WriteBytes(good, HeightGridBytes(4, 50.0f, {1, -2, 3, -4}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainMesh mesh;
        // The good file is loaded anew for each case. Without it an empty mesh would pass as "left
        // alone", and damage from one case could hide in the next.
        ASSERT_EQ(LoadHeightGrid(good, mesh), kHeightGridOk);
        const std::string path = folder.File("bad.raw");
        kestrel::testing::WriteBytes(path, c.bytes);
        EXPECT_EQ(LoadHeightGrid(path, mesh), c.result);
        EXPECT_EQ(mesh.gridSide, 2);
        EXPECT_EQ(mesh.postSpacing, 50.0f);
        ASSERT_EQ(mesh.vertices.size(), 4u);
        EXPECT_EQ(mesh.vertices[3].y, -4.0f);
        // One cell of the 2 x 2 grid is two triangles, hence six indices.
        EXPECT_EQ(mesh.IndexCount(), 6u);
        // Every refusal has its own words for the log.
        EXPECT_NE(DescribeHeightGridResult(c.result), DescribeHeightGridResult(-1));
    }
}

TEST(HeightGridRefusal, OnlyRegularFilesAreRead) {
    using kestrel::testing::NotAFile;
    kestrel::testing::TempFolder folder;
    const std::string good = folder.File("good.raw");
    kestrel::testing::WriteBytes(good, HeightGridBytes(4, 50.0f, {1, -2, 3, -4}));

    // A folder used to be read with a size of 2^63 - 1 bytes, /dev/zero as
    // an empty file, and a pipe without a writer blocked the viewer.
    for (const NotAFile kind : kestrel::testing::kNotAFileKinds) {
        SCOPED_TRACE(kestrel::testing::NotAFileName(kind));
        // The helper returns the path to load, which is used in place of the one passed in; an
        // empty path is taken as a failed setup.
        const std::string path =
            kestrel::testing::PutNotAFile(folder.File(std::string("bad.") + NotAFileName(kind)), kind);
        ASSERT_FALSE(path.empty());
        TerrainMesh mesh;
        ASSERT_EQ(LoadHeightGrid(good, mesh), kHeightGridOk);
        // The code has to be the one for "not a regular file", so this case stays distinct from a
        // file that cannot be opened.
        EXPECT_EQ(LoadHeightGrid(path, mesh), kHeightGridNotRegularFile);
        EXPECT_EQ(mesh.gridSide, 2);
        ASSERT_EQ(mesh.vertices.size(), 4u);
        EXPECT_EQ(mesh.vertices[3].y, -4.0f);
    }
    EXPECT_NE(DescribeHeightGridResult(kHeightGridNotRegularFile), DescribeHeightGridResult(-1));

    // Links are followed to the file they name.
    const std::string link = folder.File("link.raw");
    // The skip ends the test here, but the loop over the other kinds has already run, so its
    // failures are still reported.
    if (!kestrel::testing::MakeSymbolicLink(good, link)) GTEST_SKIP() << "no symbolic links here";
    TerrainMesh mesh;
    ASSERT_EQ(LoadHeightGrid(link, mesh), kHeightGridOk);
    EXPECT_EQ(mesh.vertices[1].y, -2.0f);
}

TEST(HeightGridRefusal, AnyOtherSpacingIsTakenAsItIs) {
    // Only zero and values that are not finite are refused. The smallest denormal is next to zero
    // and must pass, as must negative values and both ends of the float range. The comparison is
    // exact because the spacing is stored without scaling.
    for (float spacing : {1.0f, -3.5f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest()}) {
        HeightGrid grid;
        ASSERT_EQ(ParseHeightGrid(HeightGridBytes(4, spacing, {1, 2, 3, 4}), grid), kHeightGridOk) << spacing;
        EXPECT_EQ(grid.postSpacing, spacing);
        EXPECT_EQ(grid.gridSide, 2);
    }
}

TEST(HeightGridRefusal, SpacingIsCheckedOnlyOnceTheCountIsGood) {
    // A bad count is reported as such even when the spacing is bad too.
    HeightGrid grid;
    // The root of 2 truncates to 1, so there is no cell and the NaN is never reported. With 4 the
    // count is good and the spacing decides.
    EXPECT_EQ(ParseHeightGrid(HeightGridBytes(2, kNaN, {1, 2}), grid), kHeightGridBadSampleCount);
    EXPECT_EQ(ParseHeightGrid(HeightGridBytes(4, kNaN, {1, 2, 3, 4}), grid), kHeightGridBadSpacing);
    // Both refusals used the same grid, which must still be as it was constructed.
    EXPECT_EQ(grid.gridSide, 0);
    EXPECT_TRUE(grid.elevations.empty());
}

}  // namespace
}  // namespace kestrel::vistaro
