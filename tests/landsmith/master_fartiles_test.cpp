#include "landsmith/master_fartiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "child_run.h"
#include "formats/byte_order.h"
#include "console/console.h"
#include "landsmith/error_numbers.h"
#include "landsmith/texture_bin.h"
#include "landsmith/tile_images.h"
#include "support/test_support.h"
#include "tools/texture_generator.h"
#include "support/console_capture.h"

namespace kestrel::landsmith {
namespace {

using kestrel::testing::ChildResult;
using kestrel::testing::kNotAFileKinds;
using kestrel::testing::NotAFile;
using kestrel::testing::NotAFileName;
using kestrel::testing::NotAFileStandsAtItsPath;
using kestrel::testing::PutNotAFile;
using kestrel::testing::ReadBytes;
using kestrel::testing::RunInChild;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

// Gives the tile names of one set for BuildSampleTextureBin, so a texture.bin can be made in
// memory without any texture files.
std::vector<std::string> Names(int set, int count) {
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) names.push_back(SampleTileName(set, k));
    return names;
}

// A folder with texture.bin and 32 x 32 textures for the given sets.
struct TextureFolder {
    explicit TextureFolder(const std::vector<int>& tilesPerSet) {
        SampleTextureOptions options;
        options.tilesPerSet = tilesPerSet;
        options.textureSize = 32;
        EXPECT_EQ(GenerateSampleTextures(folder.Path(), options), 0);
    }
    int32_t Build(int32_t e = 32) {
        return BuildMasterFartiles(textureBin, folder.Path(), folder.File("day.raw"), folder.File("night.raw"), e,
                                   ConsoleRun());
    }
    TempFolder folder;
    std::string textureBin = folder.File("texture.bin");
};

// Cuts out entry t, for files built with the default far-tile size only, as the 1024 is fixed.
// Entry 17, for example, covers bytes 17408 to 18431. There is no bounds check, so callers compare
// the file size first.
std::vector<uint8_t> Entry(const std::vector<uint8_t>& file, size_t t) {
    return std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(1024 * t),
                                file.begin() + static_cast<ptrdiff_t>(1024 * (t + 1)));
}

TEST(MasterFartiles, SixteenEntriesPerSetWithFillersAndTheSixteenTileLimit) {
    TextureFolder textures({10, 16, 20});
    ConsoleCapture capture;
    ASSERT_EQ(textures.Build(), 0);
    const std::vector<uint8_t> day = ReadBytes(textures.folder.File("day.raw"));
    const std::vector<uint8_t> night = ReadBytes(textures.folder.File("night.raw"));
    ASSERT_EQ(day.size(), 48u * 1024u);
    ASSERT_EQ(night.size(), 48u * 1024u);

    const std::vector<uint8_t> zeros(1024, 0);
    TextureWorkspace workspace;
    for (size_t t = 0; t < 48; ++t) {
        const size_t set = t / 16;
        const size_t tile = t % 16;
        if (set == 0 && tile >= 10) {
            EXPECT_EQ(Entry(day, t), zeros) << t;
            EXPECT_EQ(Entry(night, t), zeros) << t;
            continue;
        }
        const std::string base = textures.folder.File(SampleTileName(static_cast<int>(set), static_cast<int>(tile)).substr(0, 8));
        std::vector<uint8_t> expected;
        ASSERT_EQ(LoadDdsScaled(base + ".dds", 16, expected, workspace, capture.Run()), 1024u);
        EXPECT_EQ(Entry(day, t), expected) << t;
        ASSERT_EQ(LoadDdsScaled(base + "N.dds", 16, expected, workspace, capture.Run()), 1024u);
        EXPECT_EQ(Entry(night, t), expected) << t;
    }

    // One progress line per tile number, 0 to 47 against 47, then "Done".
    std::vector<ConsoleRecord> expected;
    for (int t = 0; t < 48; ++t) {
        char line[64];
        std::snprintf(line, sizeof line, "%3d%% (C: %3d/%3d)\r", static_cast<int>(std::ceil(100.0f * t / 47.0f)), t, 47);
        expected.push_back({13, line});
    }
    expected.push_back({10, "Done\n"});
    EXPECT_EQ(capture.Records(), expected);
    EXPECT_EQ(capture.Records()[1].text, "  3% (C:   1/ 47)\r");
}

TEST(MasterFartiles, MissingNightTextureLeavesAFillerAndOneMessage) {
    TextureFolder textures({2});
    const std::string missing = textures.folder.File("Tile0001N.dds");
    std::filesystem::remove(missing);
    ConsoleCapture capture;
    // A missing texture does not fail the build, which still returns 0.
    ASSERT_EQ(textures.Build(), 0);
    const std::vector<uint8_t> day = ReadBytes(textures.folder.File("day.raw"));
    const std::vector<uint8_t> night = ReadBytes(textures.folder.File("night.raw"));
    EXPECT_EQ(day.size(), night.size());
    // The entry has to be kept as zeros, because leaving it out would shift the entries after it
    // and break the numbering shared with the day file.
    EXPECT_EQ(Entry(night, 1), std::vector<uint8_t>(1024, 0));
    EXPECT_NE(Entry(day, 1), std::vector<uint8_t>(1024, 0));
    int messages = 0;
    // The comparison adds 1 for each record with attribute 12, the one used for error messages, so
    // a second message about the same file would show.
    for (const ConsoleRecord& record : capture.Records()) messages += record.attribute == 12;
    EXPECT_EQ(messages, 1);
    EXPECT_TRUE(capture.Contains(12, "The file '" + missing + "' is not a valid DDS file.\n"));
}

TEST(MasterFartiles, NonSquareTextureIsScaledToTheEntryWithAWarning) {
    TextureFolder textures({1});
    const std::string wide = textures.folder.File("Tile0000.dds");
    // Replaces the day texture by one of 64 x 16 pixels: both sides reach 16, so being non-square
    // is the only reason for the warning. The file size must not change.
    WriteBytes(wide, BuildSampleDds(MakeSampleTexture(64, 16, 9, false), DdsWriteFormat::kDxt1));
    ConsoleCapture capture;
    ASSERT_EQ(textures.Build(), 0);
    EXPECT_EQ(ReadBytes(textures.folder.File("day.raw")).size(), 16u * 1024u);
    EXPECT_TRUE(capture.Contains(14, "Warning: '" + wide +
                                         "' is not a square texture of at least 16 x 16 pixels; scaled to that size.\n"));
}

TEST(MasterFartiles, NoSetsGiveEmptyFilesAndOnlyDone) {
    TempFolder folder;
    WriteBytes(folder.File("texture.bin"), BuildSampleTextureBin({}));
    ConsoleCapture capture;
    ASSERT_EQ(BuildMasterFartiles(folder.File("texture.bin"), folder.Path(), folder.File("d"), folder.File("n"), 32,
                                  capture.Run()),
              0);
    EXPECT_EQ(capture.Records(), (std::vector<ConsoleRecord>{{10, "Done\n"}}));
    EXPECT_TRUE(ReadBytes(folder.File("d")).empty());
    EXPECT_TRUE(ReadBytes(folder.File("n")).empty());
}

TEST(MasterFartiles, TextureBinThatDoesNotOpenCreatesNothing) {
    TempFolder folder;
    ConsoleCapture capture;
    EXPECT_EQ(BuildMasterFartiles(folder.File("texture.bin"), folder.Path(), folder.File("d"), folder.File("n"), 32,
                                  capture.Run()),
              kErrorTextureBin);
    EXPECT_EQ(capture.Records(),
              (std::vector<ConsoleRecord>{{12, "*ERROR: Failed to open '" + folder.File("texture.bin") + "'.\n"}}));
    EXPECT_FALSE(std::filesystem::exists(folder.File("d")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("n")));
}

TEST(MasterFartiles, MalformedTextureBinIsRefusedBeforeAnyOutput) {
    const std::vector<uint8_t> good = BuildSampleTextureBin({Names(0, 2)}, 1, 1);
    ASSERT_EQ(good.size(), 8u + 5u + 2u * (28u + 16u + 24u));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (const size_t cut : {0u, 7u, 12u, 20u, 40u, 60u, 100u, 143u}) {
        cases.push_back({"ends early", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut))});
    }
    std::vector<uint8_t> bytes = good;
    StoreLE32(bytes.data(), 0xFFFFFFFF);
    cases.push_back({"negative set count", bytes});
    bytes = good;
    StoreLE32(bytes.data(), 100000000);
    cases.push_back({"huge set count", bytes});
    bytes = good;
    StoreLE32(bytes.data() + 8, 0x80000000);
    cases.push_back({"negative tile count", bytes});
    bytes = good;
    StoreLE32(bytes.data() + 13 + 20, 0x7FFFFFFF);
    cases.push_back({"huge area count", bytes});
    bytes = good;
    StoreLE32(bytes.data() + 13 + 24, 0xFFFFFFFE);
    cases.push_back({"negative path count", bytes});
    bytes = good;
    std::fill(bytes.begin() + 13, bytes.begin() + 33, 'x');
    cases.push_back({"name without its zero", bytes});
    bytes = good;
    std::fill(bytes.begin() + 13, bytes.begin() + 33, 0);
    bytes[13] = 'a', bytes[14] = '.', bytes[15] = 'b';
    cases.push_back({"name of three characters", bytes});

    for (const Case& c : cases) {
        TempFolder folder;
        WriteBytes(folder.File("texture.bin"), c.bytes);
        WriteBytes(folder.File("d"), {1, 2, 3});
        ConsoleCapture capture;
        EXPECT_EQ(BuildMasterFartiles(folder.File("texture.bin"), folder.Path(), folder.File("d"), folder.File("n"), 32,
                                      capture.Run()),
                  kErrorTextureBin)
            << c.name;
        ASSERT_EQ(capture.Records().size(), 1u) << c.name;
        EXPECT_EQ(capture.Records()[0].attribute, 12);
        EXPECT_EQ(capture.Records()[0].text.rfind("*ERROR: '" + folder.File("texture.bin") + "' is not a valid texture.bin file: ", 0), 0u)
            << capture.Records()[0].text;
        EXPECT_EQ(ReadBytes(folder.File("d")), (std::vector<uint8_t>{1, 2, 3})) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder.File("n"))) << c.name;
    }
}

TEST(TextureBin, FieldsAndTileBaseNames) {
    TextureBinClass bin;
    const std::vector<uint8_t> bytes = BuildSampleTextureBin({Names(0, 10), Names(1, 20)}, 0, 3);
    ASSERT_EQ(bin.Parse(bytes), kTextureBinOk);
    EXPECT_EQ(bin.setCount, 2);
    ASSERT_EQ(bin.sets.size(), 2u);
    // The count is kept as stored, 20, even though only the first 16 tiles can be reached by
    // number.
    EXPECT_EQ(bin.sets[1].tileCount, 20);
    EXPECT_EQ(bin.sets[1].type, 1);
    EXPECT_EQ(bin.sets[0].tiles[3].pathCount, 3);
    // Path records are held as raw bytes: 3 records of 24 bytes.
    EXPECT_EQ(bin.sets[0].tiles[3].paths.size(), 72u);
    EXPECT_TRUE(bin.sets[0].tiles[3].areas.empty());
    EXPECT_EQ(bin.GetTileBaseName(0), "Tile0000");
    EXPECT_EQ(bin.GetTileBaseName(9), "Tile0009");
    // Number 10 belongs to set 0, which has only ten tiles. Number 32 below is not the 17th tile
    // of set 1 but would open a third set, which does not exist.
    EXPECT_EQ(bin.GetTileBaseName(10), std::nullopt);
    EXPECT_EQ(bin.GetTileBaseName(16), "Tile0100");
    EXPECT_EQ(bin.GetTileBaseName(31), "Tile0115");
    EXPECT_EQ(bin.GetTileBaseName(32), std::nullopt);
    EXPECT_EQ(bin.GetTileBaseName(-1), std::nullopt);
    EXPECT_EQ(bin.TileNumberCount(), 32);

    // A name of exactly four characters has an empty base name.
    const std::vector<uint8_t> four = BuildSampleTextureBin({{".dds"}});
    // Parsing again into the same object replaces its contents: number 0 was Tile0000 before. The
    // empty string returned now is a real result, distinct from the nullopt of a number without a
    // tile.
    ASSERT_EQ(bin.Parse(four), kTextureBinOk);
    EXPECT_EQ(bin.GetTileBaseName(0), "");
    EXPECT_EQ(bin.Load("/nonexistent/texture.bin"), kTextureBinNotOpened);
}

// The message ends with the system's reason, which it used to leave out.
TEST(MasterFartiles, OutputThatCannotBeCreatedStopsTheRunAndSaysWhy) {
    TextureFolder textures({1});
    ConsoleCapture capture;
    const std::string day = textures.folder.File("no/such/folder/day.raw");
    EXPECT_EQ(BuildMasterFartiles(textures.folder.File("texture.bin"), textures.folder.Path(), day,
                                  textures.folder.File("night.raw"), 32, capture.Run()),
              kErrorOutputFile);
    EXPECT_TRUE(capture.Contains(12, "*ERROR: Could not create '" + day + "': No such file or directory.\n"))
        << capture.Text();
    EXPECT_FALSE(std::filesystem::exists(textures.folder.File("night.raw")));
}

TEST(MasterFartiles, OutputThatCannotBeWrittenSaysWhyAndLeavesTheOldFiles) {
    if (!kestrel::testing::kChildFileSizeLimits) {
        GTEST_SKIP() << "no per-process file size limit here (a POSIX resource limit) to make a write fail with a known reason";
    }
    TextureFolder textures({1});  // 16 entries of 1024 bytes
    WriteBytes(textures.folder.File("day.raw"), {1, 2, 3});
    // Files may not grow beyond 8 KiB: the writes fail with EFBIG.
    const ChildResult run = RunInChild([&] { return textures.Build(); }, {.fileSizeBytes = 8192});
    ASSERT_TRUE(run.finished) << run.Describe();
    EXPECT_EQ(run.value, kErrorOutputFile);
    EXPECT_TRUE(run.Contains(12, "*ERROR: Could not write '" + textures.folder.File("day.raw") + "': " +
                                     std::strerror(EFBIG) + ".\n"))
        << run.Describe();
    // The old bytes have to survive, so day.raw must not be truncated before the new content has
    // been written in full.
    EXPECT_EQ(ReadBytes(textures.folder.File("day.raw")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(textures.folder.File("night.raw")));
}

// Nothing is read from a folder, a pipe or a device where a file should be:
// texture.bin is "not opened", a texture is refused and its entry filled.
TEST(MasterFartiles, InputsThatAreNotRegularFilesAreRefusedUnread) {
    for (const NotAFile kind : kNotAFileKinds) {
        TextureFolder textures({2});
        const std::string bin = PutNotAFile(textures.textureBin, kind);
        ASSERT_FALSE(bin.empty());
        // Build reads this member, so it has to follow the path that PutNotAFile returned, which
        // may not be the one requested.
        textures.textureBin = bin;
        const ChildResult run = RunInChild([&] { return textures.Build(); });
        ASSERT_TRUE(run.finished) << NotAFileName(kind) << ": " << run.Describe();
        EXPECT_EQ(run.value, kErrorTextureBin) << NotAFileName(kind);
        EXPECT_EQ(run.records, (std::vector<ConsoleRecord>{{12, "*ERROR: Failed to open '" + bin + "'.\n"}}))
            << run.Describe();
        EXPECT_FALSE(std::filesystem::exists(textures.folder.File("day.raw"))) << NotAFileName(kind);
    }
    for (const NotAFile kind : kNotAFileKinds) {
        // A texture is found by its name in the folder.
        if (!NotAFileStandsAtItsPath(kind)) {
            std::cout << "note: no " << NotAFileName(kind) << " can stand at a texture's name here\n";
            continue;
        }
        TextureFolder textures({2});
        const std::string texture = textures.folder.File("Tile0001.dds");
        ASSERT_EQ(PutNotAFile(texture, kind), texture);
        const ChildResult run = RunInChild([&] { return textures.Build(); });
        ASSERT_TRUE(run.finished) << NotAFileName(kind) << ": " << run.Describe();
        EXPECT_EQ(run.value, 0) << NotAFileName(kind);
        EXPECT_TRUE(run.Contains(12, "The file '" + texture + "' is not a valid DDS file.\n")) << run.Describe();
        const std::vector<uint8_t> day = ReadBytes(textures.folder.File("day.raw"));
        ASSERT_EQ(day.size(), 16u * 1024u) << NotAFileName(kind);
        EXPECT_EQ(Entry(day, 1), std::vector<uint8_t>(1024, 0)) << NotAFileName(kind);
        // Only the day texture of tile 1 was replaced, so its night entry must still hold pixels:
        // the two are filled independently.
        EXPECT_NE(Entry(ReadBytes(textures.folder.File("night.raw")), 1), std::vector<uint8_t>(1024, 0));
    }
}

TEST(TextureBin, ReadsOnlyRegularFilesOfABoundedSize) {
    TempFolder folder;
    TextureBinClass bin;
    for (const NotAFile kind : kNotAFileKinds) {
        const std::string path = PutNotAFile(folder.File(NotAFileName(kind)), kind);
        ASSERT_FALSE(path.empty());
        const ChildResult run = RunInChild([&] { return bin.Load(path); });
        ASSERT_TRUE(run.finished) << NotAFileName(kind) << ": " << run.Describe();
        EXPECT_EQ(run.value, kTextureBinNotOpened) << NotAFileName(kind);
    }
    // A file beyond the limit is refused before its bytes are read or held
    // (a sparse file: it takes no disk space).
    const std::string huge = folder.File("huge.bin");
    WriteBytes(huge, BuildSampleTextureBin({}));
    // The content was a valid file with no sets before it grew, so only the size, one byte over
    // the limit, is tested. Unlike a folder or a pipe, such a file counts as malformed, not as not
    // opened.
    std::filesystem::resize_file(huge, static_cast<uintmax_t>(kMaxTextureBinBytes) + 1);
    EXPECT_EQ(bin.Load(huge), kTextureBinMalformed);
    EXPECT_EQ(bin.Problem(), "it is larger than " + std::to_string(kMaxTextureBinBytes) + " bytes");
}

// Tiles without areas or paths, in sets with and without tiles: the empty
// record lists are read without touching memory (caught by UBSan before).
TEST(TextureBin, EmptyRecordListsAreReadInPlace) {
    TextureBinClass bin;
    // The sets with no tiles stand before and after the one with two, so reading must carry on
    // correctly past an empty list and also end on one.
    const std::vector<uint8_t> bytes = BuildSampleTextureBin({{}, Names(1, 2), {}}, 0, 0);
    ASSERT_EQ(bin.Parse(bytes), kTextureBinOk);
    ASSERT_EQ(bin.sets.size(), 3u);
    EXPECT_TRUE(bin.sets[0].tiles.empty());
    ASSERT_EQ(bin.sets[1].tiles.size(), 2u);
    for (const TextureTile& tile : bin.sets[1].tiles) {
        EXPECT_TRUE(tile.areas.empty());
        EXPECT_TRUE(tile.paths.empty());
    }
    // An empty set still takes up its 16 numbers: 17 is tile 1 of set 1, although set 0 has no
    // tiles.
    EXPECT_EQ(bin.GetTileBaseName(17), SampleTileName(1, 1).substr(0, 8));
}

TEST(MasterFartiles, EntrySizeFollowsTheFarTileSize) {
    TextureFolder textures({1});
    ConsoleCapture capture;
    ASSERT_EQ(textures.Build(16), 0);
    // A far-tile size of 16 halves the side of an entry to 8 pixels: 8 * 8 * 4 = 256 bytes.
    EXPECT_EQ(ReadBytes(textures.folder.File("day.raw")).size(), 16u * 256u);
    // 30 is not a multiple of 4, so the build itself refuses it, independently of the check on the
    // command line.
    EXPECT_EQ(textures.Build(30), kErrorFarTileSize);
}

}  // namespace
}  // namespace kestrel::landsmith
