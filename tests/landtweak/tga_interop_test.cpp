// Our TARGA files against real image tools: ImageMagick must see an exported
// level upright with the theater colours, and indexed files written by
// ImageMagick and netpbm must import upright with their colours.
//
// What the tools write (ImageMagick 6.9, netpbm 10):
// - ImageMagick keeps TGA rows in file order and records the origin as an
//   orientation, so the picture a viewer means is what -auto-orient gives.
//   Converting a PPM it writes the top row first yet marks the file
//   bottom-left, an upside-down file; -flip makes a correct bottom-left one.
//   It writes a colour map only as long as the colours used, so only a
//   picture of exactly 256 colours makes a file our loader accepts.
// - ppmtotga -cmap compresses (type 9) unless given -norle, and writes a
//   one-byte image id; its bottom-left rows are correct.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "core/tga_image.h"
#include "core/theater_level.h"
#include "landtweak/landtweak_main.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landtweak {
namespace {

using testing::HaveProgram;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

constexpr int kSegments = 4;
constexpr int kStoredLevels = 5;
constexpr int32_t kLevel2Width = 64;
constexpr size_t kMapPaletteAt = 28;

using Rgb = std::array<uint8_t, 3>;

// Quotes a path for the shell.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command and returns its standard output; status gets its exit status.
std::string Output(const std::string& command, int& status) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return text;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    status = ::pclose(pipe);
    return text;
}

std::string Output(const std::string& command) {
    int status = 0;
    std::string text = Output(command, status);
    EXPECT_EQ(status, 0) << command;
    return text;
}

// An asymmetric index pattern: it changes under a flip, a mirror or a turn.
uint8_t PatternIndex(int row, int column) { return static_cast<uint8_t>(row * 5 + column * 3 + (row * column) / 7); }

// 256 distinct colours (green alone tells them apart); the two sets differ.
Rgb ExportColour(int index) {
    return {static_cast<uint8_t>(index), static_cast<uint8_t>(255 - index), static_cast<uint8_t>(index * 37)};
}
Rgb PictureColour(int index) {
    return {static_cast<uint8_t>(index * 37 + 11), static_cast<uint8_t>(index), static_cast<uint8_t>(255 - index)};
}

// A picture with its top row first, as PPM and the tools' raw output hold it.
struct Picture {
    int width = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int y, int x) const {
        const size_t at = 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
        return {rgb[at], rgb[at + 1], rgb[at + 2]};
    }
};

Picture PatternPicture(int width) {
    Picture picture{width, {}};
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb colour = PictureColour(PatternIndex(y, x));
            picture.rgb.insert(picture.rgb.end(), colour.begin(), colour.end());
        }
    }
    return picture;
}

void WritePpm(const std::string& path, const Picture& picture) {
    const std::string head = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.width) + "\n255\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), picture.rgb.begin(), picture.rgb.end());
    WriteBytes(path, bytes);
}

// The picture as ImageMagick means it: -auto-orient applies the file's origin.
Picture ImageMagickPicture(const std::string& path, int width) {
    Picture picture{width, {}};
    const std::string raw = Output("convert " + Quote(path) + " -auto-orient -depth 8 rgb:-");
    picture.rgb.assign(raw.begin(), raw.end());
    EXPECT_EQ(picture.rgb.size(), 3u * static_cast<size_t>(width) * static_cast<size_t>(width)) << path;
    return picture;
}

// The header facts ImageMagick reports, separated by '|'.
std::string ImageMagickFacts(const std::string& path) {
    return Output("identify -format '%w|%h|%[type]|%r|%z|%C|%[orientation]' " + Quote(path));
}

bool FlipOrMirrorOfPatternDiffers(int width) {
    bool flipped = false;
    bool mirrored = false;
    for (int r = 0; r < width; ++r) {
        for (int c = 0; c < width; ++c) {
            flipped = flipped || PatternIndex(r, c) != PatternIndex(width - 1 - r, c);
            mirrored = mirrored || PatternIndex(r, c) != PatternIndex(r, width - 1 - c);
        }
    }
    return flipped && mirrored;
}

class TgaInterop : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Terrain());
        std::filesystem::create_directories(Out());
        ASSERT_EQ(GenerateSampleTheater(Terrain(), {kSegments, 7}), 0);
        originalMap = ReadBytes(MapPath());
    }

    std::string Terrain() const { return folder.File("terrain"); }
    std::string Out() const { return folder.File("out"); }
    std::string MapPath() const { return JoinPath(Terrain(), "Theater.map"); }

    void LoadLevel(TheaterLClass& level, int lod) const {
        level.lod = lod;
        level.lFilePath = JoinPath(Terrain(), "Theater.L" + std::to_string(lod));
        level.oFilePath = JoinPath(Terrain(), "Theater.O" + std::to_string(lod));
        ConsoleCapture quiet;
        ASSERT_EQ(level.Load(), 0);
    }

    static Rgb MapColour(const std::vector<uint8_t>& map, int index) {
        const size_t at = kMapPaletteAt + 4 * static_cast<size_t>(index);
        return {map[at], map[at + 1], map[at + 2]};
    }

    // Checks that every level, read through the theater palette, shows the
    // picture with theater row 0 at its bottom.
    void ExpectTheaterShows(const Picture& picture) const {
        const std::vector<uint8_t> map = ReadBytes(MapPath());
        ASSERT_EQ(map.size(), originalMap.size());
        std::set<Rgb> paletteColours;
        std::set<Rgb> pictureColours;
        for (int i = 0; i < 256; ++i) paletteColours.insert(MapColour(map, i));
        for (int y = 0; y < picture.width; ++y) {
            for (int x = 0; x < picture.width; ++x) pictureColours.insert(picture.At(y, x));
        }
        EXPECT_EQ(paletteColours, pictureColours);
        for (int lod = 0; lod < kStoredLevels; ++lod) {
            TheaterLClass level;
            LoadLevel(level, lod);
            // A picture pixel covers 4 / 2^L posts a side.
            for (int r = 0; r < level.mapWidth; ++r) {
                for (int c = 0; c < level.mapWidth; ++c) {
                    const int y = picture.width - 1 - ((r << lod) >> 2);
                    const int x = (c << lod) >> 2;
                    ASSERT_EQ(MapColour(map, level.PostAt(r, c).paletteOffset), picture.At(y, x))
                        << "level " << lod << " row " << r << " column " << c;
                }
            }
        }
    }

    // Checks the file is an uncompressed 8-bit colour-mapped picture with a
    // 256-entry 24-bit map and its first row at the bottom.
    static void ExpectAcceptedForm(const std::string& path) {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        ASSERT_GE(bytes.size(), kTgaHeaderBytes);
        const TgaHeader header = DecodeTgaHeader(std::span<const uint8_t, kTgaHeaderBytes>(bytes.data(), kTgaHeaderBytes));
        EXPECT_EQ(header.colorMapType, 1);
        EXPECT_EQ(header.imageType, 1);
        EXPECT_EQ(header.colorMapLength, 256);
        EXPECT_EQ(header.colorMapEntrySize, 24);
        EXPECT_EQ(header.pixelDepth, 8);
        EXPECT_EQ(header.imageDescriptor & 0x30, 0);
    }

    void ImportAndCheck(const std::string& image, const Picture& picture) {
        ExpectAcceptedForm(image);
        {
            ConsoleCapture console;
            ASSERT_EQ(RunLandtweak({"-i", "$" + image, "%" + Terrain()}), 0);
        }
        ExpectTheaterShows(picture);
    }

    TempFolder folder;
    std::vector<uint8_t> originalMap;
};

TEST_F(TgaInterop, ExportedLevelsOpenInImageMagickUprightInTheaterColours) {
    if (!HaveProgram("identify") || !HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    ASSERT_TRUE(FlipOrMirrorOfPatternDiffers(kLevel2Width));

    std::vector<uint8_t> map = originalMap;
    for (int i = 0; i < 256; ++i) {
        const Rgb colour = ExportColour(i);
        std::copy(colour.begin(), colour.end(), map.begin() + static_cast<std::ptrdiff_t>(kMapPaletteAt + 4 * i));
    }
    WriteBytes(MapPath(), map);
    for (int lod = 0; lod < kStoredLevels; ++lod) {
        TheaterLClass level;
        LoadLevel(level, lod);
        for (int r = 0; r < level.mapWidth; ++r) {
            for (int c = 0; c < level.mapWidth; ++c) {
                TerrainPost post = level.PostAt(r, c);
                post.paletteOffset = PatternIndex(r, c);
                level.SetPost(r, c, post);
            }
        }
        ConsoleCapture quiet;
        ASSERT_EQ(level.Save(), 0) << lod;
    }
    {
        ConsoleCapture console;
        ASSERT_EQ(RunLandtweak({"-t", "%" + Terrain(), "*" + Out()}), 0);
    }

    for (int lod = 0; lod < kStoredLevels; ++lod) {
        SCOPED_TRACE("level " + std::to_string(lod));
        const int width = SampleLevelWidth(kSegments, lod);
        const std::string path = JoinPath(Out(), "TheaterL" + std::to_string(lod)) + ".tga";
        const std::string size = std::to_string(width);
        EXPECT_EQ(ImageMagickFacts(path), size + "|" + size + "|Palette|PseudoClass sRGB |8|None|BottomLeft");
        const Picture picture = ImageMagickPicture(path, width);
        ASSERT_EQ(picture.rgb.size(), 3u * static_cast<size_t>(width) * static_cast<size_t>(width));
        for (int y = 0; y < width; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(picture.At(y, x), ExportColour(PatternIndex(width - 1 - y, x))) << "y " << y << " x " << x;
            }
        }
    }
}

TEST_F(TgaInterop, IndexedTgaWrittenByImageMagickImportsUpright) {
    if (!HaveProgram("identify") || !HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const Picture picture = PatternPicture(kLevel2Width);
    const std::string source = folder.File("paint.ppm");
    const std::string image = folder.File("paint.tga");
    WritePpm(source, picture);
    // -flip because ImageMagick writes a PPM's top row first into a file it
    // marks bottom-left.
    Output("convert " + Quote(source) + " -flip -type Palette -compress None " + Quote(image));
    const std::string size = std::to_string(kLevel2Width);
    ASSERT_EQ(ImageMagickFacts(image), size + "|" + size + "|Palette|PseudoClass sRGB |8|None|BottomLeft");
    ASSERT_EQ(ImageMagickPicture(image, kLevel2Width).rgb, picture.rgb);
    ImportAndCheck(image, picture);
}

TEST_F(TgaInterop, IndexedTgaWrittenByNetpbmImportsUpright) {
    if (!HaveProgram("ppmtotga") || !HaveProgram("tgatoppm")) GTEST_SKIP() << "netpbm is not installed";
    const Picture picture = PatternPicture(kLevel2Width);
    const std::string source = folder.File("paint.ppm");
    const std::string image = folder.File("paint.tga");
    WritePpm(source, picture);
    Output("ppmtotga -cmap -norle " + Quote(source) + " > " + Quote(image) + " 2>/dev/null");
    // netpbm reads it back as the same picture.
    ASSERT_EQ(Output("tgatoppm " + Quote(image) + " 2>/dev/null"), Output("cat " + Quote(source)));
    ImportAndCheck(image, picture);
}

// Forms the tools write by default or on request that our loader refuses
// with a stated code, or loads while only recording the origin.
TEST_F(TgaInterop, OtherFormsTheToolsWriteAreRefusedOrLoadedAsStored) {
    const Picture picture = PatternPicture(kLevel2Width);
    const std::string source = folder.File("paint.ppm");
    WritePpm(source, picture);
    const struct {
        const char* program;
        const char* options;  // between source and target
        const char* form;
        int code;
        bool topToBottom;
    } cases[] = {
        {"ppmtotga", "-cmap", "netpbm's default run-length coding", kTgaNotIndexed, false},
        {"convert", "-type Palette -compress RLE", "ImageMagick's run-length coding", kTgaNotIndexed, false},
        {"convert", "-colors 16 -type Palette -compress None", "a colour map of fewer than 256 entries", kTgaColorMapNot256, false},
        {"convert", "-type Palette -compress None -orient TopLeft", "a top-left origin", kTgaOk, true},
    };
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        if (!HaveProgram(c.program)) continue;
        ++ran;
        const std::string image = folder.File(std::string("form") + std::to_string(ran) + ".tga");
        const std::string program = c.program;
        if (program == "ppmtotga") {
            Output(program + " " + c.options + " " + Quote(source) + " > " + Quote(image) + " 2>/dev/null");
        } else {
            Output(program + " " + Quote(source) + " " + c.options + " " + Quote(image));
        }
        TGAImageClass loaded;
        EXPECT_EQ(loaded.Load(image), c.code);
        if (c.code == kTgaOk) {
            EXPECT_EQ(loaded.topToBottom, c.topToBottom);
            continue;
        }
        ConsoleCapture console;
        EXPECT_EQ(RunLandtweak({"-i", "$" + image, "%" + Terrain()}), c.code);
        EXPECT_TRUE(console.Contains(12, TgaLoadMessage(c.code)));
        EXPECT_EQ(ReadBytes(MapPath()), originalMap);
    }
    if (ran == 0) GTEST_SKIP() << "neither ImageMagick nor netpbm is installed";
}

}  // namespace
}  // namespace kestrel::landtweak
