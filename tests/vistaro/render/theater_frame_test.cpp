// The theater form on the real viewer: a generated theater whose level has
// a marker of its own palette colour in each corner, drawn at 400 x 300 with
// the lights off (the texture's colours as they are).  The framing view
// fills the picture: the near edge spans its width, its near corners in the
// picture's bottom corners, the far ones clear of its edges and of the hint
// line, and at most a third of it is sky.

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <memory>

#include "core/theater_files.h"
#include "core/theater_level.h"
#include "core/theater_palette.h"
#include "render/render_fixtures.h"
#include "tools/theater_generator.h"
#include "vistaro/app/my_d3d_application.h"
#include "vistaro/app/theater_start.h"
#include "vistaro/core/scene_lighting.h"
#include "vistaro/core/simplified_mesh.h"
#include "vistaro/theater/theater_scene.h"

namespace kestrel::vistaro {
namespace {

constexpr int32_t kWidth = 256;  // level 0 of 4 segments
constexpr int32_t kMarker = 24;  // posts a side

struct Marker {
    const char* corner;
    uint8_t index;
    int r, g, b;
    int32_t column, row;  // its south-west post
};
const Marker kMarkers[] = {
    {"north-west", 1, 255, 0, 0, 0, kWidth - kMarker},
    {"north-east", 2, 0, 255, 0, kWidth - kMarker, kWidth - kMarker},
    {"south-west", 3, 0, 0, 255, 0, 0},
    {"south-east", 4, 255, 0, 255, kWidth - kMarker, 0},
};
constexpr int kGrey = 128;  // everything else
constexpr int kHintRows = 16;  // the hint line's band and the clearance below it

// Where a colour shows in the picture.
struct Seen {
    int pixels = 0;
    double x = 0, y = 0;  // centroid
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

Seen Find(const BgraImage& image, int r, int g, int b) {
    Seen seen;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            if (std::abs(p[2] - r) > 6 || std::abs(p[1] - g) > 6 || std::abs(p[0] - b) > 6) continue;
            ++seen.pixels;
            seen.x += x;
            seen.y += y;
            seen.left = std::min(seen.left, x);
            seen.right = std::max(seen.right, x);
            seen.top = std::min(seen.top, y);
            seen.bottom = std::max(seen.bottom, y);
        }
    }
    if (seen.pixels > 0) {
        seen.x /= seen.pixels;
        seen.y /= seen.pixels;
    }
    return seen;
}

class TheaterFrame : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadlessVideo();
        const std::string terrain = folder.Path("Korea/terrain");
        std::filesystem::create_directories(terrain);
        SampleTheaterOptions options;
        options.segments = 4;
        ASSERT_EQ(GenerateSampleTheater(terrain, options), 0);
        TheaterLClass level;
        level.lod = 0;
        level.lFilePath = LevelFilePath(terrain, 0);
        level.oFilePath = OffsetFilePath(terrain, 0);
        ASSERT_EQ(level.Load(), 0);
        ASSERT_EQ(level.mapWidth, kWidth);
        std::fill(level.paletteOffsets.begin(), level.paletteOffsets.end(), 0);
        // Flat normals: the texture's relief shading leaves the colours as
        // the palette has them.
        std::fill(level.normalPhi.begin(), level.normalPhi.end(), 0);
        for (const Marker& marker : kMarkers) {
            for (int32_t row = marker.row; row < marker.row + kMarker; ++row)
                for (int32_t column = marker.column; column < marker.column + kMarker; ++column)
                    level.paletteOffsets[level.PostIndex(row, column)] = marker.index;
        }
        ASSERT_EQ(level.Save(), 0);
        TheaterPalette palette{};
        ASSERT_TRUE(ReadTheaterPalette(TheaterMapPath(terrain), palette));
        palette[0] = palette[1] = palette[2] = kGrey;
        for (const Marker& marker : kMarkers) {
            palette[4 * marker.index] = static_cast<uint8_t>(marker.r);
            palette[4 * marker.index + 1] = static_cast<uint8_t>(marker.g);
            palette[4 * marker.index + 2] = static_cast<uint8_t>(marker.b);
        }
        ASSERT_EQ(WriteTheaterPalette(TheaterMapPath(terrain), palette), 0);
    }

    // Opens the viewer on the theater as its command line does.
    bool Open() {
        if (StartTheater("vistaro", folder.Path("Korea"), std::nullopt, 0, start) != 0) return false;
        app = std::make_unique<CMyD3DApplication>(start.mesh, "");
        app->ShowTheater(std::move(start.view));
        if (app->Create() < 0) return false;
        app->Viewer().lightsOn = false;
        return true;
    }

    // Every marker in the picture in its own colour: the two on the near
    // edge (nearLeft, nearRight: indices into kMarkers) in the picture's
    // bottom corners, the far ones clear of its edges and below the hint line.
    void ExpectAllMarkers(const BgraImage& image, Seen (&seen)[4], size_t nearLeft, size_t nearRight) {
        for (size_t i = 0; i < 4; ++i) {
            const Marker& marker = kMarkers[i];
            SCOPED_TRACE(marker.corner);
            seen[i] = Find(image, marker.r, marker.g, marker.b);
            EXPECT_GT(seen[i].pixels, 20);
            EXPECT_GE(seen[i].top, kHintRows);
            if (i == nearLeft) {
                EXPECT_LE(seen[i].left, 1);
            } else {
                EXPECT_GT(seen[i].left, 2);
            }
            if (i == nearRight) {
                EXPECT_GE(seen[i].right, image.width - 2);
            } else {
                EXPECT_LT(seen[i].right, image.width - 3);
            }
            if (i == nearLeft || i == nearRight) {
                EXPECT_GE(seen[i].bottom, image.height - 2);
            } else {
                EXPECT_LT(seen[i].bottom, image.height - 3);
            }
        }
    }

    // At most a third of the picture sky (the hint line's rows counted as
    // sky), and none in its two bottom rows: the near edge spans the width.
    void ExpectFilled(const BgraImage& image) {
        const uint32_t sky = SkyColour(false, app->Viewer().lightAngle);
        const int skyR = (sky >> 16) & 0xFF, skyG = (sky >> 8) & 0xFF, skyB = sky & 0xFF;
        int background = 0, bottomSky = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
                const bool isSky =
                    std::abs(p[2] - skyR) <= 6 && std::abs(p[1] - skyG) <= 6 && std::abs(p[0] - skyB) <= 6;
                if (isSky || y < kHintRows) ++background;
                if (isSky && y >= image.height - 2) ++bottomSky;
            }
        }
        EXPECT_LE(background, image.width * image.height / 3);
        EXPECT_EQ(bottomSky, 0);
    }

    ScratchFolder folder;
    TheaterStart start;
    std::unique_ptr<CMyD3DApplication> app;
};

TEST_F(TheaterFrame, StartsWithTheWholeTheaterInViewNorthUpInThePalettesColours) {
    ASSERT_TRUE(Open());
    EXPECT_STREQ(SDL_GetWindowTitle(app->Window()), "Vistaro - Korea - level 0 (256 x 256 posts)");
    ASSERT_EQ(app->RunFrames(3), 0);
    const BgraImage image = app->ReadBackBuffer();
    Seen seen[4];
    ExpectAllMarkers(image, seen, 2, 3);  // south-west and south-east near
    ExpectFilled(image);
    const Seen &northWest = seen[0], &northEast = seen[1], &southWest = seen[2], &southEast = seen[3];
    // North at the top, west on the left.
    EXPECT_LT(northWest.y, southWest.y);
    EXPECT_LT(northEast.y, southEast.y);
    EXPECT_LT(northWest.x, northEast.x);
    EXPECT_LT(southWest.x, southEast.x);
    // Seen from the south: the near (southern) edge wider than the far one.
    EXPECT_GT(southEast.x - southWest.x, northEast.x - northWest.x);
    // The rest of the land in its own palette colour, with the sky above it.
    const uint8_t* middle = &image.pixels[(static_cast<size_t>(image.height / 2) * image.width + image.width / 2) * 4];
    EXPECT_NEAR(middle[2], kGrey, 3);
    EXPECT_NEAR(middle[1], kGrey, 3);
    EXPECT_NEAR(middle[0], kGrey, 3);
}

TEST_F(TheaterFrame, TheFramingKeyBringsTheWholeTheaterBackAlongTheHeading) {
    ASSERT_TRUE(Open());
    ASSERT_EQ(app->RunFrames(1), 0);
    // Low over the south-west corner, heading east, walking.
    CTerrainCamera& camera = app->Camera();
    camera.position = {1000.0f, 500.0f, 1000.0f};
    camera.yaw = kPi / 2.0f;
    camera.pitch = 0.0f;
    camera.walkMode = true;
    TapKey(SDL_SCANCODE_V, SDLK_v);
    ASSERT_EQ(app->RunFrames(3), 0);
    EXPECT_FALSE(camera.walkMode);
    EXPECT_NEAR(camera.yaw, kPi / 2.0f, 1e-5f);
    Seen seen[4];
    const BgraImage image = app->ReadBackBuffer();
    ExpectAllMarkers(image, seen, 0, 2);  // north-west and south-west near
    ExpectFilled(image);
    // Looking east from the west: north on the left, the western markers
    // nearer the bottom.
    EXPECT_LT(seen[0].x, seen[2].x);  // north-west left of south-west
    EXPECT_LT(seen[1].x, seen[3].x);  // north-east left of south-east
    EXPECT_GT(seen[0].y, seen[1].y);  // north-west below north-east
}

// A picture of a theater drawn from the coarser mesh of a snapshot looks as
// the one drawn from the whole grid does.
TEST(TheaterPicture, TheCoarserMeshGivesTheSamePicture) {
    UseHeadlessVideo();
    ScratchFolder folder;
    SampleTheaterOptions options;
    options.segments = 16;  // level 0 is 1024 wide
    ASSERT_EQ(GenerateSampleTheater(folder.Path(""), options), 0);
    TheaterScene scene;
    std::string file, why;
    ASSERT_EQ(LoadTheaterScene(folder.Path(""), 0, scene, file, why), 0) << why;
    const int width = 200, height = 150;
    BgraImage pictures[2];
    for (const bool coarse : {false, true}) {
        TerrainMesh mesh;
        ASSERT_EQ(coarse ? BuildMeshForPicture(scene.grid, GridSideForPicture(width, height), mesh)
                         : BuildTerrainMesh(scene.grid, mesh),
                  0);
        EXPECT_EQ(mesh.gridSide, coarse ? 401 : 1024);
        CMyD3DApplication app(mesh, "");
        app.ShowTheater({scene.texture, "Vistaro"});
        app.SetInitialClientSize(width, height);
        ASSERT_GE(app.Create(), 0);
        ASSERT_EQ(app.RunFrames(3), 0);
        pictures[coarse] = app.ReadBackBuffer();
    }
    ASSERT_EQ(pictures[0].pixels.size(), pictures[1].pixels.size());
    double difference = 0;
    size_t far = 0;
    for (size_t i = 0; i < pictures[0].pixels.size(); ++i) {
        const int d = std::abs(pictures[0].pixels[i] - pictures[1].pixels[i]);
        difference += d;
        if (d > 40) ++far;
    }
    EXPECT_LT(difference / static_cast<double>(pictures[0].pixels.size()), 0.5);
    EXPECT_LT(far, pictures[0].pixels.size() / 1000);
}

}  // namespace
}  // namespace kestrel::vistaro
