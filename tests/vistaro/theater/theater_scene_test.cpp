#include "vistaro/theater/theater_scene.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/commit_journal.h"
#include "core/file_system.h"
#include "core/terrain_normals.h"
#include "core/theater_files.h"
#include "core/theater_palette.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"

namespace kestrel::vistaro {
namespace {

using kestrel::testing::ReadBytes;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

// A sample theater of segments in NAME/terrain.
struct SampleTheater {
    explicit SampleTheater(int segments) {
        theater = folder.File("Korea");
        terrain = theater + kestrel::testing::kSeparator + "terrain";
        std::filesystem::create_directories(kestrel::testing::FsPath(terrain));
        SampleTheaterOptions options;
        options.segments = segments;
        options.seed = 5;
        EXPECT_EQ(GenerateSampleTheater(terrain, options), 0);
    }
    TempFolder folder;
    std::string theater;
    std::string terrain;
};

TEST(TheaterScene, TheLevelsElevationsAndItsColoursNorthUp) {
    const SampleTheater sample(4);
    for (const std::string& named : {sample.theater, sample.terrain}) {
        SCOPED_TRACE(named);
        TheaterScene scene;
        std::string file, why;
        ASSERT_EQ(LoadTheaterScene(named, std::nullopt, scene, file, why), kTheaterSceneOk) << file << ": " << why;
        // The finest level, being narrower than 1024.
        EXPECT_EQ(scene.level, 0);
        EXPECT_EQ(scene.name, "Korea");
        EXPECT_EQ(TheaterWindowTitle(scene), "Vistaro - Korea - level 0 (256 x 256 posts)");
    }
    {
        // Level files straight in a folder of the theater's name.
        TempFolder folder;
        const std::string direct = folder.File("Balkans");
        std::filesystem::create_directories(kestrel::testing::FsPath(direct));
        ASSERT_EQ(GenerateSampleTheater(direct, SampleTheaterOptions{}), 0);
        TheaterScene scene;
        std::string file, why;
        ASSERT_EQ(LoadTheaterScene(direct, std::nullopt, scene, file, why), kTheaterSceneOk) << why;
        EXPECT_EQ(scene.name, "Balkans");
    }
    TheaterScene scene;
    std::string file, why;
    ASSERT_EQ(LoadTheaterScene(sample.theater, 1, scene, file, why), kTheaterSceneOk) << why;
    ASSERT_EQ(scene.grid.gridSide, 128);
    EXPECT_FLOAT_EQ(scene.grid.postSpacing, NormalPostSpacing(1));

    TheaterLClass level;
    level.lod = 1;
    level.lFilePath = LevelFilePath(sample.terrain, 1);
    level.oFilePath = OffsetFilePath(sample.terrain, 1);
    ASSERT_EQ(level.Load(), 0);
    TheaterPalette palette{};
    ASSERT_TRUE(ReadTheaterPalette(TheaterMapPath(sample.terrain), palette));
    ASSERT_EQ(scene.texture.width, 128);
    ASSERT_EQ(scene.texture.height, 128);
    // Flat posts in the palette's colour; slopes facing the north-west
    // lighter than it, those facing the south-east darker.
    int flat = 0, lit = 0, shaded = 0;
    for (int32_t row = 0; row < 128; ++row) {
        for (int32_t column = 0; column < 128; ++column) {
            const size_t post = static_cast<size_t>(row) * 128 + static_cast<size_t>(column);
            ASSERT_EQ(scene.grid.elevations[post], level.elevations[post]);
            // Row 0 is the southern edge: the picture's bottom row.
            const uint8_t* pixel = &scene.texture.pixels[(static_cast<size_t>(127 - row) * 128 + column) * 4];
            const uint8_t* entry = &palette[4 * static_cast<size_t>(level.paletteOffsets[post])];
            ASSERT_EQ(pixel[3], 255);
            const int sum = pixel[0] + pixel[1] + pixel[2];
            const int paletteSum = entry[0] + entry[1] + entry[2];
            const int theta = level.normalTheta[post];
            if (level.normalPhi[post] == 0) {
                ++flat;
                ASSERT_EQ((std::array{pixel[2], pixel[1], pixel[0]}), (std::array{entry[0], entry[1], entry[2]}))
                    << row << " " << column;
            } else if (level.normalPhi[post] >= 8 && theta >= 208 && theta < 240 && paletteSum < 600) {
                ++lit;
                EXPECT_GT(sum, paletteSum) << row << " " << column;
            } else if (level.normalPhi[post] >= 8 && theta >= 80 && theta < 112 && paletteSum > 30) {
                ++shaded;
                EXPECT_LT(sum, paletteSum) << row << " " << column;
            }
        }
    }
    EXPECT_GT(flat, 100);
    EXPECT_GT(lit, 20);
    EXPECT_GT(shaded, 20);
}

TEST(TheaterScene, WithoutALevelTheFinestOfAtMost1024PostsIsShown) {
    const SampleTheater sample(32);  // level 0 is 2048 wide
    TheaterScene scene;
    std::string file, why;
    ASSERT_EQ(LoadTheaterScene(sample.theater, std::nullopt, scene, file, why), kTheaterSceneOk) << why;
    EXPECT_EQ(scene.level, 1);
    EXPECT_EQ(scene.grid.gridSide, 1024);
}

TEST(TheaterScene, RefusalsNameTheFileAndSayWhy) {
    struct Case {
        const char* what;
        void (*damage)(const SampleTheater&);
        std::optional<int> level;
        int result;
        const char* file;  // in the terrain folder
        const char* why;   // "" where the level's load says it
    };
    const Case cases[] = {
        {"no Theater.map", [](const SampleTheater& s) { std::filesystem::remove(TheaterMapPath(s.terrain)); },
         std::nullopt, kTheaterSceneBadPalette, "Theater.map", "is missing: the theater's palette colours the terrain"},
        {"Theater.map a folder",
         [](const SampleTheater& s) {
             std::filesystem::remove(TheaterMapPath(s.terrain));
             std::filesystem::create_directory(TheaterMapPath(s.terrain));
         },
         std::nullopt, kTheaterSceneBadPalette, "Theater.map", "is missing: the theater's palette colours the terrain"},
        {"a short Theater.map",
         [](const SampleTheater& s) { WriteBytes(TheaterMapPath(s.terrain), std::vector<uint8_t>(100, 1)); },
         std::nullopt, kTheaterSceneBadPalette, "Theater.map", "holds no palette (shorter than 1052 bytes)"},
        {"a truncated level",
         [](const SampleTheater& s) {
             std::vector<uint8_t> bytes = ReadBytes(LevelFilePath(s.terrain, 0));
             bytes.resize(bytes.size() / 2);
             WriteBytes(LevelFilePath(s.terrain, 0), bytes);
         },
         std::nullopt, kTheaterSceneBadLevel, "Theater.L0", ""},
        {"a level the theater has not", [](const SampleTheater&) {}, 5, kTheaterSceneBadLevel, "Theater.L5",
         "the theater has no level 5 (no Theater.L5 and Theater.O5 of a level's size)"},
        // The level is told before the palette.
        {"only Theater.O2, and no Theater.map",
         [](const SampleTheater& s) {
             std::filesystem::remove(LevelFilePath(s.terrain, 2));
             std::filesystem::remove(TheaterMapPath(s.terrain));
         },
         2, kTheaterSceneBadLevel, "Theater.L2",
         "the theater has no level 2 (no Theater.L2 and Theater.O2 of a level's size)"},
        {"no level at all",
         [](const SampleTheater& s) {
             for (int lod = 0; lod < kLevelCount; ++lod) std::filesystem::remove(OffsetFilePath(s.terrain, lod));
         },
         std::nullopt, kTheaterSceneBadLevel, "Theater.L0", "the theater has no level of a level's size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleTheater sample(4);
        c.damage(sample);
        TheaterScene scene;
        std::string file, why;
        EXPECT_EQ(LoadTheaterScene(sample.theater, c.level, scene, file, why), c.result);
        EXPECT_EQ(file, sample.terrain + kestrel::testing::kSeparator + c.file);
        if (*c.why != '\0') {
            EXPECT_EQ(why, c.why);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
    TempFolder empty;
    TheaterScene scene;
    std::string file, why;
    EXPECT_EQ(LoadTheaterScene(empty.Path(), std::nullopt, scene, file, why), kTheaterSceneNotATheater);
    EXPECT_EQ(file, empty.Path());
}

// A waiting journal does not keep the theater from being shown; the scene
// says that it waits.
TEST(TheaterScene, AWaitingJournalIsTold) {
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "waits" : "none");
        const SampleTheater sample(4);
        if (waits) WriteBytes(JoinPath(sample.terrain, kJournalName), {'x'});
        TheaterScene scene;
        std::string file, why;
        ASSERT_EQ(LoadTheaterScene(sample.theater, std::nullopt, scene, file, why), kTheaterSceneOk) << why;
        EXPECT_EQ(scene.journalWaits, waits);
    }
}

}  // namespace
}  // namespace kestrel::vistaro
