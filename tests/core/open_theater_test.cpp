#include "core/open_theater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/commit_journal.h"
#include "core/file_system.h"
#include "core/theater_files.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"

namespace kestrel {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

constexpr int kSegments = 4;  // levels 0 to 4; level 5 would be narrower than a block

// A sample theater in a theater folder of its own.
struct SampleTheater {
    TempFolder folder;
    std::string terrain;

    SampleTheater() {
        terrain = folder.File("terrain");
        std::filesystem::create_directories(testing::FsPath(terrain));
        EXPECT_EQ(0, GenerateSampleTheater(terrain, SampleTheaterOptions{kSegments, 7}));
    }
};

// What OpenTheater finds in a sample theater as generated.
OpenedTheater AsGenerated(const std::string& terrain) {
    OpenedTheater theater;
    for (int lod = 0; lod < kLevelCount; ++lod) {
        const int32_t width = SampleLevelWidth(kSegments, lod);
        if (width >= 16) theater.levels[static_cast<size_t>(lod)] = {LevelFiles::kPair, width};
        theater.location.levelWidths[static_cast<size_t>(lod)] = width >= 16 ? width : 0;
    }
    const std::vector<uint8_t> map = ReadBytes(TheaterMapPath(terrain));
    theater.paletteFound = PaletteFound::kRead;
    theater.mapSize = static_cast<int64_t>(map.size());
    std::copy_n(map.begin() + kTheaterPaletteOffset, kTheaterPaletteBytes, theater.palette.begin());
    return theater;
}

void ExpectSame(const OpenedTheater& expected, const OpenedTheater& opened) {
    EXPECT_EQ(expected.levels, opened.levels);
    EXPECT_EQ(expected.location.levelWidths, opened.location.levelWidths);
    for (int lod = 0; lod < kLevelCount; ++lod) {
        EXPECT_EQ(expected.levels[static_cast<size_t>(lod)].files == LevelFiles::kPair, opened.HasLevel(lod)) << lod;
    }
    EXPECT_EQ(expected.paletteFound, opened.paletteFound);
    EXPECT_EQ(expected.mapSize, opened.mapSize);
    EXPECT_TRUE(expected.palette == opened.palette);
    EXPECT_EQ(expected.georeferenceFound, opened.georeferenceFound);
    EXPECT_EQ(expected.georeferenceWhy, opened.georeferenceWhy);
    EXPECT_EQ(expected.georeference.crsWkt, opened.georeference.crsWkt);
    EXPECT_EQ(expected.georeference.originX, opened.georeference.originX);
    EXPECT_EQ(expected.georeference.originY, opened.georeference.originY);
    EXPECT_EQ(expected.georeference.spacing, opened.georeference.spacing);
    EXPECT_EQ(expected.georeference.posts, opened.georeference.posts);
    EXPECT_EQ(expected.journalWaits, opened.journalWaits);
}

TEST(OpenTheater, EveryStateOfATheaterIsData) {
    const struct {
        const char* name;
        std::function<void(const std::string& terrain)> change;
        std::function<void(OpenedTheater& expected)> expect;
    } rows[] = {
        {"as generated", [](const std::string&) {}, [](OpenedTheater&) {}},
        {"only Theater.L3",
         [](const std::string& terrain) { std::filesystem::remove(testing::FsPath(OffsetFilePath(terrain, 3))); },
         [](OpenedTheater& expected) {
             expected.levels[3] = {LevelFiles::kOnlyLevelFile, 0};
             expected.location.levelWidths[3] = 0;
         }},
        {"only Theater.O3",
         [](const std::string& terrain) { std::filesystem::remove(testing::FsPath(LevelFilePath(terrain, 3))); },
         [](OpenedTheater& expected) {
             expected.levels[3] = {LevelFiles::kOnlyOffsetFile, 0};
             expected.location.levelWidths[3] = 0;
         }},
        {"Theater.O3 of no level's size",
         [](const std::string& terrain) { WriteBytes(OffsetFilePath(terrain, 3), Bytes("12345")); },
         [](OpenedTheater& expected) {
             expected.levels[3] = {LevelFiles::kNoLevelSize, 0};
             expected.location.levelWidths[3] = 0;
         }},
        {"Theater.L1 a folder",
         [](const std::string& terrain) {
             std::filesystem::remove(testing::FsPath(LevelFilePath(terrain, 1)));
             std::filesystem::create_directory(testing::FsPath(LevelFilePath(terrain, 1)));
         },
         [](OpenedTheater& expected) {
             expected.levels[1] = {LevelFiles::kNoLevelSize, 0};
             expected.location.levelWidths[1] = 0;
         }},
        {"no Theater.map",
         [](const std::string& terrain) { std::filesystem::remove(testing::FsPath(TheaterMapPath(terrain))); },
         [](OpenedTheater& expected) {
             expected.paletteFound = PaletteFound::kMissing;
             expected.mapSize = -1;
             expected.palette = {};
         }},
        {"a short Theater.map",
         [](const std::string& terrain) { WriteBytes(TheaterMapPath(terrain), std::vector<uint8_t>(1051, 9)); },
         [](OpenedTheater& expected) {
             expected.paletteFound = PaletteFound::kTooShort;
             expected.mapSize = 1051;
             expected.palette = {};
         }},
        {"Theater.map a folder",
         [](const std::string& terrain) {
             std::filesystem::remove(testing::FsPath(TheaterMapPath(terrain)));
             std::filesystem::create_directory(testing::FsPath(TheaterMapPath(terrain)));
         },
         [](OpenedTheater& expected) {
             expected.paletteFound = PaletteFound::kUnreadable;
             expected.mapSize = -1;
             expected.palette = {};
         }},
        {"a Theater.geo",
         [](const std::string& terrain) {
             WriteBytes(GeoreferencePath(terrain), Bytes(FormatGeoreference({"", 500000, 4100000, 250, 256})));
         },
         [](OpenedTheater& expected) {
             expected.georeferenceFound = GeoreferenceFound::kRead;
             expected.georeference = {"", 500000, 4100000, 250, 256};
         }},
        {"a damaged Theater.geo",
         [](const std::string& terrain) {
             WriteBytes(GeoreferencePath(terrain), Bytes("crs: none\norigin: 1 2\nspacing: -3\nposts: 256\n"));
         },
         [](OpenedTheater& expected) {
             expected.georeferenceFound = GeoreferenceFound::kDamaged;
             expected.georeferenceWhy = "line 3: the spacing is not a positive number";
         }},
        {"an empty journal", [](const std::string& terrain) { WriteBytes(JoinPath(terrain, kJournalName), {}); },
         [](OpenedTheater&) {}},
        {"a waiting journal",
         [](const std::string& terrain) {
             WriteBytes(JoinPath(terrain, kJournalName), Bytes("kestrel-journal 1\nc 0\ne 0\n"));
         },
         [](OpenedTheater& expected) { expected.journalWaits = true; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SampleTheater sample;
        OpenedTheater expected = AsGenerated(sample.terrain);
        row.change(sample.terrain);
        row.expect(expected);
        const Result<TheaterLocation> found = FindTheater(sample.folder.Path());
        ASSERT_TRUE(found.Ok());
        const OpenedTheater opened = OpenTheater(found.Value());
        EXPECT_EQ(found.Value().terrainFolder, opened.location.terrainFolder);
        EXPECT_EQ(found.Value().theaterFolder, opened.location.theaterFolder);
        // The location's widths are those the opening measured.
        EXPECT_EQ(found.Value().levelWidths, opened.location.levelWidths);
        ExpectSame(expected, opened);
        // The terrain folder as a console tool is given it finds the same.
        ExpectSame(expected, OpenTheater(TerrainFolderAsGiven(sample.terrain)));
    }
}

TEST(OpenTheater, ATheaterIsFoundByEitherFolder) {
    SampleTheater sample;
    const std::string terrain = *RealPath(sample.terrain);
    for (const std::string& given : {sample.folder.Path(), sample.terrain}) {
        SCOPED_TRACE(given);
        const Result<TheaterLocation> found = FindTheater(given);
        ASSERT_TRUE(found.Ok());
        EXPECT_EQ(terrain, *RealPath(found.Value().terrainFolder));
        EXPECT_EQ(*RealPath(sample.folder.Path()), *RealPath(found.Value().theaterFolder));
    }
    const TheaterLocation given = TerrainFolderAsGiven(sample.terrain);
    EXPECT_EQ(sample.terrain, given.terrainFolder);
    EXPECT_EQ(sample.folder.Path(), given.theaterFolder);

    const struct {
        std::string path;
        const char* why;
    } refused[] = {
        {sample.folder.File("missing"), "does not exist"},
        {TheaterMapPath(sample.terrain), "is not a folder"},
        {sample.folder.File("empty"), "holds neither a terrain folder with Theater.L0 nor Theater.L0 itself"},
    };
    std::filesystem::create_directory(testing::FsPath(sample.folder.File("empty")));
    for (const auto& row : refused) {
        SCOPED_TRACE(row.path);
        const Result<TheaterLocation> found = FindTheater(row.path);
        ASSERT_FALSE(found.Ok());
        EXPECT_EQ(ProblemKind::kRefused, found.Failure().kind);
        EXPECT_EQ(row.path, found.Failure().file);
        EXPECT_EQ(row.why, found.Failure().detail);
    }
}

}  // namespace
}  // namespace kestrel
