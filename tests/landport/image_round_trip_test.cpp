// landport image export and import on a generated theater: an unchanged
// export comes back as the same files in every format, a painted square
// lands exactly where it was painted whatever wrote the image (GDAL's
// writers, hand-made TGAs of every kind, and ImageMagick and Pillow where
// they are installed), duplicate palette colours keep their indices, and
// what cannot be imported (colours off the palette, an upside-down TGA, a
// size of no level) is refused with nothing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "core/theater_level.h"
#include "core/theater_palette.h"
#include "landport/gdal_library.h"
#include "landport/landport_main.h"
#include "landport/number_text.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landport {
namespace {

using kestrel::testing::ReadBytes;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

constexpr int kSegments = 2;
constexpr int32_t kWidth = 32;  // level 2 of a 2-segment theater
// Palette entry kDuplicate holds the colour of kTwin too; some posts use it.
constexpr uint8_t kTwin = 3;
constexpr uint8_t kDuplicate = 250;
// The square painted in the tests, in picture coordinates (top left 0 0).
constexpr int kLeft = 5, kTop = 3, kSide = 6;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

bool ToolInstalled(const std::string& probe) { return std::system((probe + " >/dev/null 2>&1").c_str()) == 0; }

class ImageRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(kestrel::testing::FsPath(Terrain()));
        {
            ConsoleCapture quiet;
            ASSERT_EQ(GenerateSampleTheater(Terrain(), {kSegments, 9}), 0);
        }
        StartGdal();
        // A colour held twice, the second copy used by a band of level 2 and
        // the posts of level 0 beneath it.
        ASSERT_TRUE(ReadTheaterPalette(MapPath(), palette));
        std::copy_n(palette.begin() + 4 * kTwin, 3, palette.begin() + 4 * kDuplicate);
        ASSERT_EQ(WriteTheaterPalette(MapPath(), palette), 0);
        for (int lod : {0, 2}) {
            TheaterLClass level;
            Load(lod, level);
            const int32_t rows = level.mapWidth / 4;
            for (int32_t row = 0; row < rows; ++row) {
                for (int32_t column = 0; column < level.mapWidth; ++column) {
                    level.paletteOffsets[level.PostIndex(row, column)] = kDuplicate;
                }
            }
            level.modified = true;
            ASSERT_EQ(level.Save(), 0);
        }
        original = Snapshot();
    }

    std::string Terrain() const { return folder.File("terrain"); }
    std::string MapPath() const { return JoinPath(Terrain(), "Theater.map"); }
    std::string Out(const std::string& name) const { return folder.File(name); }

    void Load(int lod, TheaterLClass& level) const {
        level.lod = lod;
        level.lFilePath = JoinPath(Terrain(), "Theater.L" + std::to_string(lod));
        level.oFilePath = JoinPath(Terrain(), "Theater.O" + std::to_string(lod));
        std::string damage;
        ASSERT_EQ(level.Load(damage), 0) << damage;
    }

    std::vector<uint8_t> Offsets(int lod) const {
        TheaterLClass level;
        Load(lod, level);
        return {level.paletteOffsets.begin(), level.paletteOffsets.end()};
    }

    // Every file of the terrain folder, by name.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Snapshot() const {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        for (const auto& entry : std::filesystem::directory_iterator(kestrel::testing::FsPath(Terrain()))) {
            files.emplace_back(entry.path().filename().string(), ReadBytes(entry.path().string()));
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    static int Landport(std::vector<std::string> arguments) {
        arguments.push_back("-q");
        return RunLandport(arguments);
    }
    // The status, and what was printed on standard error.
    static int Landport(std::vector<std::string> arguments, std::string& errors) {
        ::testing::internal::CaptureStderr();
        const int status = Landport(std::move(arguments));
        errors = ::testing::internal::GetCapturedStderr();
        return status;
    }

    Rgb ColourOf(uint8_t index) const {
        return {palette[4 * index], palette[4 * index + 1], palette[4 * index + 2]};
    }

    // Level 2 as a paint program shows it: rows top (north) first.
    std::vector<Rgb> Picture() const {
        const std::vector<uint8_t> offsets = Offsets(2);
        std::vector<Rgb> picture;
        for (int32_t y = 0; y < kWidth; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) picture.push_back(ColourOf(offsets[(kWidth - 1 - y) * kWidth + x]));
        }
        return picture;
    }

    static bool InSquare(int x, int y) { return x >= kLeft && x < kLeft + kSide && y >= kTop && y < kTop + kSide; }

    // The square in the colour of index, as each post of level 2 should then
    // hold it: the posts painted take index unless they held its twin.
    std::vector<uint8_t> ExpectedAfterSquare(uint8_t index) const {
        std::vector<uint8_t> offsets = Offsets(2);
        for (int y = kTop; y < kTop + kSide; ++y) {
            for (int x = kLeft; x < kLeft + kSide; ++x) {
                uint8_t& post = offsets[(kWidth - 1 - y) * kWidth + x];
                if (!(ColourOf(post) == ColourOf(index))) post = index;
            }
        }
        return offsets;
    }

    TempFolder folder;
    TheaterPalette palette{};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> original;
};

// --- Writers of test images ------------------------------------------------

void WriteGdal(const std::string& path, const char* driver, int bands, const std::vector<uint8_t>& interleaved,
               const std::vector<Rgb>* table = nullptr, GDALColorInterp fourth = GCI_AlphaBand, int clearEntry = -1) {
    Dataset memory(GDALCreate(GDALGetDriverByName("MEM"), "", kWidth, kWidth, bands, GDT_Byte, nullptr));
    ASSERT_TRUE(memory);
    ASSERT_EQ(GDALDatasetRasterIO(memory.get(), GF_Write, 0, 0, kWidth, kWidth, const_cast<uint8_t*>(interleaved.data()),
                                  kWidth, kWidth, GDT_Byte, bands, nullptr, bands, bands * kWidth, 1),
              CE_None);
    if (table != nullptr) {
        GDALColorTableH colours = GDALCreateColorTable(GPI_RGB);
        for (size_t i = 0; i < table->size(); ++i) {
            const GDALColorEntry entry{(*table)[i].r, (*table)[i].g, (*table)[i].b,
                                       static_cast<short>(static_cast<int>(i) == clearEntry ? 0 : 255)};
            GDALSetColorEntry(colours, static_cast<int>(i), &entry);
        }
        GDALSetRasterColorTable(GDALGetRasterBand(memory.get(), 1), colours);
        GDALDestroyColorTable(colours);
    }
    if (bands == 4) GDALSetRasterColorInterpretation(GDALGetRasterBand(memory.get(), 4), fourth);
    Dataset written(GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), memory.get(), FALSE, nullptr, nullptr,
                                   nullptr));
    ASSERT_TRUE(written) << LastGdalError();
}

void WriteTrueColour(const std::string& path, const std::vector<Rgb>& picture, const std::vector<uint8_t>& alpha = {}) {
    const int bands = alpha.empty() ? 3 : 4;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < picture.size(); ++i) {
        bytes.insert(bytes.end(), {picture[i].r, picture[i].g, picture[i].b});
        if (!alpha.empty()) bytes.push_back(alpha[i]);
    }
    WriteGdal(path, "PNG", bands, bytes);
}

// An indexed PNG holding only the colours used, in order of first use.
void WritePaletteCut(const std::string& path, const std::vector<Rgb>& picture, size_t& entries) {
    std::vector<Rgb> table;
    std::vector<uint8_t> indices;
    for (const Rgb& colour : picture) {
        auto found = std::find(table.begin(), table.end(), colour);
        if (found == table.end()) found = table.insert(table.end(), colour);
        indices.push_back(static_cast<uint8_t>(found - table.begin()));
    }
    entries = table.size();
    WriteGdal(path, "PNG", 1, indices, &table);
}

struct TgaKind {
    bool colourMapped = true;
    bool runLength = false;
    bool topFirst = false;     // rows stored top first...
    bool headerSaysTop = false;  // ...and what the header claims
    int depth = 24;            // true colour: 24 or 32 (BGRA)
};

// A TGA by hand: colour-mapped (a 256-entry map of the picture's colours) or
// true colour, plain or run-length encoded as GIMP writes it.
std::vector<uint8_t> TgaBytes(const std::vector<Rgb>& picture, const TgaKind& kind) {
    std::vector<Rgb> table;
    std::vector<std::vector<uint8_t>> pixels;  // one byte string per pixel, file order
    for (int32_t row = 0; row < kWidth; ++row) {
        const int32_t y = kind.topFirst ? row : kWidth - 1 - row;
        for (int32_t x = 0; x < kWidth; ++x) {
            const Rgb& colour = picture[static_cast<size_t>(y) * kWidth + x];
            if (kind.colourMapped) {
                auto found = std::find(table.begin(), table.end(), colour);
                if (found == table.end()) found = table.insert(table.end(), colour);
                pixels.push_back({static_cast<uint8_t>(found - table.begin())});
            } else if (kind.depth == 32) {
                pixels.push_back({colour.b, colour.g, colour.r, 255});
            } else {
                pixels.push_back({colour.b, colour.g, colour.r});
            }
        }
    }
    const uint8_t type = static_cast<uint8_t>((kind.colourMapped ? 1 : 2) + (kind.runLength ? 8 : 0));
    const uint8_t depth = static_cast<uint8_t>(kind.colourMapped ? 8 : kind.depth);
    const uint8_t descriptor = static_cast<uint8_t>((kind.headerSaysTop ? 0x20 : 0) | (depth == 32 ? 8 : 0));
    std::vector<uint8_t> bytes = {0, static_cast<uint8_t>(kind.colourMapped ? 1 : 0), type, 0, 0,
                                  static_cast<uint8_t>(kind.colourMapped ? 0 : 0), static_cast<uint8_t>(kind.colourMapped ? 1 : 0),
                                  static_cast<uint8_t>(kind.colourMapped ? 24 : 0), 0, 0, 0, 0,
                                  kWidth, 0, kWidth, 0, depth, descriptor};
    if (kind.colourMapped) {
        for (size_t i = 0; i < 256; ++i) {
            const Rgb colour = i < table.size() ? table[i] : Rgb{};
            bytes.insert(bytes.end(), {colour.b, colour.g, colour.r});
        }
    }
    for (size_t i = 0; i < pixels.size();) {
        if (!kind.runLength) {
            bytes.insert(bytes.end(), pixels[i].begin(), pixels[i].end());
            ++i;
            continue;
        }
        // Runs of equal pixels (up to 128, within a row) as one packet,
        // others as raw packets.
        const size_t rowEnd = (i / kWidth + 1) * kWidth;
        size_t run = 1;
        while (i + run < rowEnd && run < 128 && pixels[i + run] == pixels[i]) ++run;
        if (run > 1) {
            bytes.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            bytes.insert(bytes.end(), pixels[i].begin(), pixels[i].end());
        } else {
            size_t raw = 1;
            while (i + raw < rowEnd && raw < 128 && !(i + raw + 1 < rowEnd && pixels[i + raw + 1] == pixels[i + raw])) ++raw;
            bytes.push_back(static_cast<uint8_t>(raw - 1));
            for (size_t k = 0; k < raw; ++k) bytes.insert(bytes.end(), pixels[i + k].begin(), pixels[i + k].end());
            run = raw;
        }
        i += run;
    }
    const std::string footer = "TRUEVISION-XFILE.";
    bytes.insert(bytes.end(), 8, 0);
    bytes.insert(bytes.end(), footer.begin(), footer.end());
    bytes.push_back(0);
    return bytes;
}

// --- Tests -----------------------------------------------------------------

TEST_F(ImageRoundTrip, AnUnchangedExportImportsBackToTheSameFilesInEveryFormat) {
    for (const std::string name : {"level2.png", "level2.tga", "level2.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Landport({"image", "export", folder.Path(), Out(name)}), 0);
        Dataset image = OpenRaster(Out(name));
        ASSERT_TRUE(image);
        EXPECT_EQ(GDALGetRasterXSize(image.get()), kWidth);
        EXPECT_EQ(GDALGetColorEntryCount(GDALGetRasterColorTable(GDALGetRasterBand(image.get(), 1))), 256);
        // North at the top: GDAL's first row is the level's last.
        std::vector<uint8_t> top(kWidth);
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(image.get(), 1), GF_Read, 0, 0, kWidth, 1, top.data(), kWidth, 1,
                               GDT_Byte, 0, 0),
                  CE_None);
        const std::vector<uint8_t> offsets = Offsets(2);
        EXPECT_TRUE(std::equal(top.begin(), top.end(), offsets.end() - kWidth));
        image.reset();

        EXPECT_EQ(Landport({"image", "import", Out(name), folder.Path()}), 0);
        EXPECT_EQ(Snapshot(), original);
        // Its palette is the theater's (whose fourth bytes are 0, not the
        // 255 an image's palette has): there is nothing to change either.
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(RunLandport({"image", "import", Out(name), folder.Path(), "--with-palette"}), 0);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Palette: " + MapPath() + " holds the image's palette already\n"), std::string::npos)
            << printed;
        EXPECT_EQ(Snapshot(), original);
    }
    // Level 0 too, and a true-colour copy of level 2, whose duplicate colour
    // stays on the posts that had it.
    ASSERT_EQ(Landport({"image", "export", Terrain(), Out("level0.png"), "--level", "0"}), 0);
    EXPECT_EQ(Landport({"image", "import", Out("level0.png"), Terrain()}), 0);
    WriteTrueColour(Out("rgb.png"), Picture());
    EXPECT_EQ(Landport({"image", "import", Out("rgb.png"), Terrain()}), 0);
    EXPECT_EQ(Snapshot(), original);
}

// --of names the format whatever OUTPUT is called: the same bytes as the
// export its extension chooses.
TEST_F(ImageRoundTrip, OfNamesTheFormatWhateverTheOutputIsCalled) {
    for (const std::string format : {"PNG", "tga", "Bmp"}) {
        SCOPED_TRACE(format);
        std::string extension = format;
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ASSERT_EQ(Landport({"image", "export", folder.Path(), Out("by-name." + extension)}), 0);
        ASSERT_EQ(Landport({"image", "export", folder.Path(), Out("by-of-" + extension), "--of", format}), 0);
        EXPECT_EQ(ReadBytes(Out("by-of-" + extension)), ReadBytes(Out("by-name." + extension)));
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Landport({"image", "export", folder.Path(), Out("level.gif"), "--of", "GIF"}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "landport: --of: \"GIF\" is none of PNG, TGA and BMP\n");
    EXPECT_FALSE(NameExists(Out("level.gif")));
}

TEST_F(ImageRoundTrip, APaintedSquareLandsWherePaintedWhateverWroteTheImage) {
    // Painted in the colour of kTwin: the posts under it holding kDuplicate
    // keep it, the others take kTwin.
    std::vector<Rgb> painted = Picture();
    for (int y = kTop; y < kTop + kSide; ++y) {
        for (int x = kLeft; x < kLeft + kSide; ++x) painted[static_cast<size_t>(y) * kWidth + x] = ColourOf(kTwin);
    }
    const std::vector<uint8_t> expected = ExpectedAfterSquare(kTwin);
    ASSERT_NE(expected, Offsets(2));
    // Transparent pixels leave their posts: a stray colour under them is not read.
    std::vector<uint8_t> alpha(painted.size(), 255);
    std::vector<Rgb> strayUnderClear = painted;
    strayUnderClear[0] = {1, 2, 3};
    alpha[0] = 0;

    struct Case {
        std::string name;
        std::function<void(const std::string&)> write;
    };
    const std::vector<Case> cases = {
        {"rgb.png", [&](const std::string& p) { WriteTrueColour(p, painted); }},
        {"rgba.png", [&](const std::string& p) { WriteTrueColour(p, strayUnderClear, alpha); }},
        {"cut.png",
         [&](const std::string& p) {
             size_t entries = 0;
             WritePaletteCut(p, painted, entries);
             EXPECT_LT(entries, 256u);
         }},
        {"plain.tga", [&](const std::string& p) { WriteBytes(p, TgaBytes(painted, {})); }},
        {"top.tga", [&](const std::string& p) { WriteBytes(p, TgaBytes(painted, {true, false, true, true})); }},
        {"rle.tga", [&](const std::string& p) { WriteBytes(p, TgaBytes(painted, {true, true})); }},
        {"rle-top.tga", [&](const std::string& p) { WriteBytes(p, TgaBytes(painted, {true, true, true, true})); }},
        {"bgr.tga", [&](const std::string& p) { WriteBytes(p, TgaBytes(painted, {false, false, false, false, 24})); }},
        {"bgra-rle.tga", [&](const std::string& p) { WriteBytes(p, TgaBytes(painted, {false, true, false, false, 32})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(Out(c.name));
        EXPECT_EQ(Landport({"image", "import", Out(c.name), Terrain()}), 0);
        EXPECT_EQ(Offsets(2), expected);
        // Back to the theater before the edit.
        for (const auto& [name, bytes] : original) WriteBytes(JoinPath(Terrain(), name), bytes);
    }
}

TEST_F(ImageRoundTrip, ImageMagickAndPillowEditsWithTheirDefaultsComeBack) {
    ASSERT_EQ(Landport({"image", "export", Terrain(), Out("l2.tga")}), 0);
    ASSERT_EQ(Landport({"image", "export", Terrain(), Out("l2.png")}), 0);
    const Rgb twin = ColourOf(kTwin);
    char fill[32];
    std::snprintf(fill, sizeof fill, "rgb(%d,%d,%d)", twin.r, twin.g, twin.b);
    char box[64];
    std::snprintf(box, sizeof box, "rectangle %d,%d %d,%d", kLeft, kTop, kLeft + kSide - 1, kTop + kSide - 1);
    const std::vector<uint8_t> expected = ExpectedAfterSquare(kTwin);

    struct Edit {
        std::string output, command;
        bool upsideDown = false;  // written with rows against its header
    };
    std::vector<Edit> edits;
    if (ToolInstalled("convert -version")) {
        // -draw writes 32-bit BGRA; PNG to PNG cuts the palette; RLE as GIMP saves.
        edits.push_back({"im-draw.tga", "convert '" + Out("l2.tga") + "' -fill '" + fill + "' -draw '" + box + "' '" +
                                            Out("im-draw.tga") + "'"});
        edits.push_back({"im-draw.png", "convert '" + Out("l2.png") + "' -fill '" + fill + "' -draw '" + box + "' '" +
                                            Out("im-draw.png") + "'"});
        edits.push_back({"im-rle.tga", "convert '" + Out("l2.tga") + "' -fill '" + fill + "' -draw '" + box +
                                           "' -compress RLE '" + Out("im-rle.tga") + "'"});
        // ImageMagick 6 writes a TGA made from a PNG top row first under a
        // header that says bottom first.
        edits.push_back({"im-from-png.tga",
                         "convert '" + Out("l2.png") + "' -fill '" + fill + "' -draw '" + box + "' '" +
                             Out("im-from-png.tga") + "'",
                         std::system("convert -version | grep -q 'ImageMagick 6'") == 0});
    }
    if (ToolInstalled("/usr/bin/python3 -c 'import PIL'")) {
        const std::string draw = "from PIL import Image, ImageDraw; import sys; i = Image.open(sys.argv[1]); "
                                 "ImageDraw.Draw(i).rectangle([" + std::to_string(kLeft) + "," + std::to_string(kTop) +
                                 "," + std::to_string(kLeft + kSide - 1) + "," + std::to_string(kTop + kSide - 1) +
                                 "], fill=(" + std::to_string(twin.r) + "," + std::to_string(twin.g) + "," +
                                 std::to_string(twin.b) + ")); ";
        edits.push_back({"pil-rle.tga", "/usr/bin/python3 -c \"" + draw + "i.save(sys.argv[2], rle=True)\" '" + Out("l2.tga") +
                                            "' '" + Out("pil-rle.tga") + "'"});
        edits.push_back({"pil-rgb.png", "/usr/bin/python3 -c \"" + draw.substr(0, draw.find("ImageDraw.Draw")) +
                                            "i = i.convert('RGB'); " + draw.substr(draw.find("ImageDraw.Draw")) +
                                            "i.save(sys.argv[2])\" '" + Out("l2.png") + "' '" + Out("pil-rgb.png") + "'"});
    }
    if (edits.empty()) GTEST_SKIP() << "neither ImageMagick nor Pillow is installed";
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.output);
        ASSERT_EQ(std::system(edit.command.c_str()), 0) << edit.command;
        std::string errors;
        std::vector<std::string> arguments = {"image", "import", Out(edit.output), Terrain()};
        if (edit.upsideDown) {
            EXPECT_EQ(Landport(arguments, errors), 2) << errors;
            EXPECT_NE(errors.find("upside down"), std::string::npos) << errors;
            EXPECT_EQ(Snapshot(), original);
            arguments.push_back("--flip");
        }
        EXPECT_EQ(Landport(arguments, errors), 0) << errors;
        EXPECT_EQ(Offsets(2), expected);
        for (const auto& [file, bytes] : original) WriteBytes(JoinPath(Terrain(), file), bytes);
    }
}

TEST_F(ImageRoundTrip, ColoursOffThePaletteAreRefusedUnlessNearestIsAsked) {
    // Pick a colour the palette lacks, close to kTwin's.
    Rgb off = ColourOf(kTwin);
    off.r = static_cast<uint8_t>(off.r < 128 ? off.r + 1 : off.r - 1);
    for (int i = 0; i < 256; ++i) ASSERT_FALSE(ColourOf(static_cast<uint8_t>(i)) == off) << "pick another colour";
    std::vector<Rgb> picture = Picture();
    picture[2 * kWidth + 1] = off;  // x 1, y 2
    picture[2 * kWidth + 4] = off;
    WriteTrueColour(Out("off.png"), picture);

    std::string errors;
    EXPECT_EQ(Landport({"image", "import", Out("off.png"), Terrain()}, errors), 2);
    EXPECT_NE(errors.find("2 pixels have colours the theater's palette does not hold, the first at x 1 y 2"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("--nearest"), std::string::npos) << errors;
    EXPECT_EQ(Snapshot(), original);

    EXPECT_EQ(Landport({"image", "import", Out("off.png"), Terrain(), "--nearest"}), 0);
    const std::vector<uint8_t> offsets = Offsets(2);
    const uint8_t post = offsets[(kWidth - 1 - 2) * kWidth + 1];
    EXPECT_TRUE(ColourOf(post) == ColourOf(kTwin)) << int(post);
}

TEST_F(ImageRoundTrip, AnUpsideDownTgaIsRefusedAndComesInTheRightWayWithFlip) {
    // Rows stored top first under a header that says bottom first, as
    // ImageMagick 6 writes colour-mapped TGAs.
    WriteBytes(Out("trap.tga"), TgaBytes(Picture(), {true, false, true, false}));
    std::string errors;
    EXPECT_EQ(Landport({"image", "import", Out("trap.tga"), Terrain()}, errors), 2);
    EXPECT_NE(errors.find("upside down"), std::string::npos) << errors;
    EXPECT_NE(errors.find("--flip"), std::string::npos) << errors;
    EXPECT_EQ(Snapshot(), original);

    EXPECT_EQ(Landport({"image", "import", Out("trap.tga"), Terrain(), "--flip"}), 0);
    EXPECT_EQ(Snapshot(), original);
    // --flip on a right-way-up image is refused the same way.
    ASSERT_EQ(Landport({"image", "export", Terrain(), Out("right.tga")}), 0);
    EXPECT_EQ(Landport({"image", "import", Out("right.tga"), Terrain(), "--flip"}), 2);
    EXPECT_EQ(Snapshot(), original);
}

TEST_F(ImageRoundTrip, LevelsTakeTheImageByWidthOrByTheirNames) {
    std::vector<Rgb> painted = Picture();
    std::fill(painted.begin(), painted.end(), ColourOf(7));
    WriteTrueColour(Out("all7.png"), painted);

    // No level is 48 wide: refused, naming the widths.
    {
        Dataset memory(GDALCreate(GDALGetDriverByName("MEM"), "", 48, 48, 1, GDT_Byte, nullptr));
        Dataset written(GDALCreateCopy(GDALGetDriverByName("PNG"), Out("48.png").c_str(), memory.get(), FALSE, nullptr,
                                       nullptr, nullptr));
        ASSERT_TRUE(written);
    }
    std::string errors;
    EXPECT_EQ(Landport({"image", "import", Out("48.png"), Terrain()}, errors), 2);
    EXPECT_NE(errors.find("128 (level 0), 64 (level 1), 32 (level 2)"), std::string::npos) << errors;
    EXPECT_EQ(Landport({"image", "import", Out("48.png"), Terrain(), "--level", "3"}), 2);
    EXPECT_EQ(Snapshot(), original);

    // A level-2 image named for level 0 spreads over it; level 1, not named,
    // stays as it was.
    const std::vector<uint8_t> levelOne = Offsets(1);
    EXPECT_EQ(Landport({"image", "import", Out("all7.png"), Terrain(), "--level", "0", "--level", "2"}), 0);
    for (int lod : {0, 2}) {
        const std::vector<uint8_t> offsets = Offsets(lod);
        EXPECT_TRUE(std::all_of(offsets.begin(), offsets.end(), [](uint8_t v) { return v == 7; })) << lod;
    }
    EXPECT_EQ(Offsets(1), levelOne);
}

TEST_F(ImageRoundTrip, WithPaletteTheImagesOwnColoursAndIndicesComeIn) {
    std::vector<Rgb> table = {{10, 20, 30}, {40, 50, 60}};
    std::vector<uint8_t> indices(kWidth * kWidth, 0);
    indices[0] = 1;  // top left
    WriteGdal(Out("two.png"), "PNG", 1, indices, &table);
    EXPECT_EQ(Landport({"image", "import", Out("two.png"), Terrain(), "--with-palette"}), 0);
    TheaterPalette written{};
    ASSERT_TRUE(ReadTheaterPalette(MapPath(), written));
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 8), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    const std::vector<uint8_t> offsets = Offsets(2);
    EXPECT_EQ(offsets[(kWidth - 1) * kWidth], 1);
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 0), kWidth * kWidth - 1);

    // A true-colour image has no palette to give.
    WriteTrueColour(Out("rgb.png"), Picture());
    EXPECT_EQ(Landport({"image", "import", Out("rgb.png"), Terrain(), "--with-palette"}), 2);
}

// --- A new palette -----------------------------------------------------------

int64_t DistanceSquared(const Rgb& a, const Rgb& b) {
    const auto d = [](uint8_t x, uint8_t y) { return (int64_t{x} - y) * (int64_t{x} - y); };
    return d(a.r, b.r) + d(a.g, b.g) + d(a.b, b.b);
}

// The index a post showing colour at old index takes in the new palette:
// its own where the new palette keeps that colour there, else the lowest
// index of the nearest colour.
uint8_t IndexInNewPalette(const std::vector<Rgb>& table, uint8_t old, const Rgb& colour) {
    if (old < table.size() && table[old] == colour) return old;
    size_t best = 0;
    for (size_t k = 1; k < table.size(); ++k) {
        if (DistanceSquared(table[k], colour) < DistanceSquared(table[best], colour)) best = k;
    }
    return static_cast<uint8_t>(best);
}

class NewPalette : public ImageRoundTrip {
protected:
    // Kept, moved and new colours: entries 0 to 99 as they are, 100 to 149
    // the old colours of 150 to 199, the rest near their old colours or not;
    // entry kClear is transparent in the image.
    static constexpr uint8_t kClear = 254;

    void SetUp() override {
        ImageRoundTrip::SetUp();
        for (size_t i = 0; i < 256; ++i) {
            const Rgb old = ColourOf(static_cast<uint8_t>(i));
            if (i < 100) table.push_back(old);
            else if (i < 150) table.push_back(ColourOf(static_cast<uint8_t>(i + 50)));
            else if (i % 2 == 0) table.push_back({static_cast<uint8_t>(old.r ^ 6), old.g, static_cast<uint8_t>(old.b ^ 3)});
            else table.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 37)});
        }
        // Levels 0 and 3 use every index; level 1 only the kept ones.
        for (int lod : {0, 1, 3}) {
            TheaterLClass level;
            Load(lod, level);
            for (int32_t row = 0; row < level.mapWidth; ++row) {
                for (int32_t column = 0; column < level.mapWidth; ++column) {
                    level.paletteOffsets[level.PostIndex(row, column)] =
                        static_cast<uint8_t>(lod == 1 ? (row * 7 + column) % 100 : (row * 31 + column * 17) % 256);
                }
            }
            level.modified = true;
            ASSERT_EQ(level.Save(), 0);
        }
        // The image: every entry but kClear, and a transparent square.
        for (int y = 0; y < kWidth; ++y) {
            for (int x = 0; x < kWidth; ++x) indices.push_back(InSquare(x, y) ? kClear : static_cast<uint8_t>((x * 5 + y * 11) % kClear));
        }
        WriteGdal(Out("new.png"), "PNG", 1, indices, &table, GCI_AlphaBand, kClear);
        before = Snapshot();
    }

    // The old colour of each post of a level.
    std::vector<Rgb> Colours(int lod) const {
        std::vector<Rgb> colours;
        for (uint8_t index : Offsets(lod)) colours.push_back(ColourOf(index));
        return colours;
    }

    std::vector<Rgb> table;
    std::vector<uint8_t> indices;  // rows top first
    std::vector<std::pair<std::string, std::vector<uint8_t>>> before;
};

TEST_F(NewPalette, EveryOtherLevelShowsItsColoursOrTheNearestOfTheNewPalette) {
    std::vector<std::vector<uint8_t>> offsets;
    std::vector<std::vector<Rgb>> colours;
    std::vector<std::vector<int16_t>> elevations;
    for (int lod = 0; lod < 4; ++lod) {
        offsets.push_back(Offsets(lod));
        colours.push_back(Colours(lod));
        TheaterLClass level;
        Load(lod, level);
        elevations.emplace_back(level.elevations.begin(), level.elevations.end());
    }
    const std::vector<uint8_t> mapBefore = ReadBytes(MapPath());

    ::testing::internal::CaptureStdout();
    const int status = RunLandport({"image", "import", Out("new.png"), Terrain(), "--with-palette"});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << printed;

    // Theater.map holds the image's palette, and nothing else of it changed.
    const std::vector<uint8_t> map = ReadBytes(MapPath());
    ASSERT_EQ(map.size(), mapBefore.size());
    EXPECT_TRUE(std::equal(map.begin(), map.begin() + 28, mapBefore.begin()));
    EXPECT_TRUE(std::equal(map.begin() + 1052, map.end(), mapBefore.begin() + 1052));
    for (size_t i = 0; i < 256; ++i) {
        const Rgb written{map[28 + 4 * i], map[29 + 4 * i], map[30 + 4 * i]};
        EXPECT_EQ(written, table[i]) << i;
    }

    // Level 1 used only kept entries: its files are as they were.
    for (const char* name : {"Theater.L1", "Theater.O1"}) {
        const auto old = std::find_if(before.begin(), before.end(), [&](const auto& file) { return file.first == name; });
        ASSERT_NE(old, before.end());
        EXPECT_EQ(ReadBytes(JoinPath(Terrain(), name)), old->second) << name;
    }
    int64_t recolouredElsewhere = 0;
    double largest = 0;  // squared RGB distance
    // Levels 0 and 3 show the nearest colour of the new palette to what they
    // showed, and nothing else of them changed; level 2 takes the image's
    // indices, but keeps its colour under the transparent square.
    for (int lod : {0, 2, 3}) {
        SCOPED_TRACE(lod);
        const std::vector<uint8_t> now = Offsets(lod);
        const int32_t width = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(now.size()))));
        int64_t reindexed = 0, moved = 0, kept = 0, recoloured = 0;
        for (int32_t row = 0; row < width; ++row) {
            for (int32_t column = 0; column < width; ++column) {
                const size_t post = static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column);
                const uint8_t old = offsets[static_cast<size_t>(lod)][post];
                uint8_t expected = IndexInNewPalette(table, old, colours[static_cast<size_t>(lod)][post]);
                if (lod == 2) {
                    const uint8_t pixel = indices[static_cast<size_t>(kWidth - 1 - row) * kWidth + column];
                    if (pixel != kClear) expected = pixel;
                }
                ASSERT_EQ(now[post], expected) << "row " << row << " column " << column << " held " << int(old);
                reindexed += now[post] != old ? 1 : 0;
                moved += old >= 150 && old < 200 && now[post] == old - 50 ? 1 : 0;
                const bool sameColour = table[now[post]] == colours[static_cast<size_t>(lod)][post];
                kept += now[post] != old && sameColour ? 1 : 0;
                recoloured += sameColour ? 0 : 1;
                if (lod != 2 && !sameColour) {
                    largest = std::max(largest, static_cast<double>(DistanceSquared(table[now[post]],
                                                                                    colours[static_cast<size_t>(lod)][post])));
                }
            }
        }
        // (The case proves something: posts of each kind were there.)
        EXPECT_GT(reindexed, 0);
        if (lod != 2) {
            EXPECT_GT(moved, 0);
            EXPECT_GT(recoloured, 0);
            recolouredElsewhere += recoloured;
        }
        if (lod == 3) {
            const std::string line = "Level 3: " + std::to_string(kept) + " of 256 posts keep their colour at a new index, " +
                                     std::to_string(recoloured) + " take the new palette's nearest colour\n";
            EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
        }
        TheaterLClass level;
        Load(lod, level);
        EXPECT_TRUE(std::equal(level.elevations.begin(), level.elevations.end(), elevations[static_cast<size_t>(lod)].begin()));
    }
    EXPECT_FALSE(NameExists(JoinPath(Terrain(), "Theater.L4")));
    EXPECT_FALSE(NameExists(JoinPath(Terrain(), "Theater.O4")));
    const std::string lines[] = {
        "Level 1: 0 of 4,096 posts keep their colour at a new index, 0 take the new palette's nearest colour\n",
        "Palette: 3 other levels follow the new palette; " + Grouped(recolouredElsewhere) +
            " posts whose colour is gone show the nearest (largest RGB distance " + Fixed(std::sqrt(largest), 1) + ")\n",
    };
    for (const std::string& line : lines) EXPECT_NE(printed.find(line), std::string::npos) << line << printed;

    // The same image again changes nothing.
    const auto after = Snapshot();
    EXPECT_EQ(Landport({"image", "import", Out("new.png"), Terrain(), "--with-palette"}), 0);
    EXPECT_EQ(Snapshot(), after);
}

TEST_F(NewPalette, ALevelThatCannotTakeItLeavesEveryFileAsItWas) {
    struct Case {
        const char* name;
        const char* file;
        std::function<std::vector<uint8_t>(std::vector<uint8_t>)> damage;
        const char* says;
    };
    const Case cases[] = {
        // Read after the painted level and level 0 are done.
        {"level 3 cut short", "Theater.L3", [](std::vector<uint8_t> bytes) { bytes.resize(bytes.size() / 2); return bytes; },
         "Theater.L3"},
        // Damaged with level 3 still to be read after it.
        {"level 1 cut short", "Theater.L1", [](std::vector<uint8_t> bytes) { bytes.resize(bytes.size() / 2); return bytes; },
         "Theater.L1: "},
        {"level 4's offsets without its posts", "Theater.O4", [](std::vector<uint8_t>) { return std::vector<uint8_t>(4, 0); },
         "Theater.O4: it has no Theater.L4 beside it"},
        {"level 1's offsets of no level's size", "Theater.O1", [](std::vector<uint8_t> bytes) { bytes.pop_back(); return bytes; },
         "Theater.O1: its size is no level's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = JoinPath(Terrain(), c.file);
        const bool existed = NameExists(path);
        WriteBytes(path, c.damage(existed ? ReadBytes(path) : std::vector<uint8_t>{}));
        const auto damaged = Snapshot();
        std::string errors;
        EXPECT_EQ(Landport({"image", "import", Out("new.png"), Terrain(), "--with-palette"}, errors), 3) << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_NE(errors.find("No file of the theater was changed"), std::string::npos) << errors;
        EXPECT_EQ(Snapshot(), damaged);
        // Mended, the import goes through.
        std::filesystem::remove(kestrel::testing::FsPath(path));
        for (const auto& [name, bytes] : before) WriteBytes(JoinPath(Terrain(), name), bytes);
        ASSERT_EQ(Snapshot(), before);
    }
    EXPECT_EQ(Landport({"image", "import", Out("new.png"), Terrain(), "--with-palette"}), 0);
    EXPECT_NE(Snapshot(), before);
}

}  // namespace
}  // namespace kestrel::landport
