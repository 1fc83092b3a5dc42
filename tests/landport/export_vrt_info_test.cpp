// landport elevation export, elevation vrt and info on generated theaters:
// what GDAL reads back (types, units, placement, north up), the round trip
// through import, Landtweak's raw files opened the right way up, and
// refusals that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/commit_journal.h"
#include "core/file_system.h"
#include "core/theater_files.h"
#include "core/theater_level.h"
#include "landport/gdal_library.h"
#include "core/open_theater.h"
#include "landport/landport_main.h"
#include "landport/raster_fixtures.h"
#include "landport/theater_location.h"
#include "landtweak/landtweak_main.h"
#include "support/test_platform.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landport {
namespace {

using kestrel::testing::ReadBytes;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;
using testing::kOriginX;
using testing::kOriginY;
using testing::kPosts;
using testing::kSegments;
using testing::kSpacing;

class ExportVrtInfo : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(kestrel::testing::FsPath(Terrain()));
        std::filesystem::create_directories(kestrel::testing::FsPath(Out()));
        ConsoleCapture quiet;
        ASSERT_EQ(GenerateSampleTheater(Terrain(), {kSegments, 5}), 0);
        StartGdal();
    }

    std::string Theater() const { return folder.File("theater"); }
    std::string Terrain() const { return JoinPath(Theater(), "terrain"); }
    std::string Out() const { return folder.File("out"); }
    std::string OutFile(const std::string& name) const { return JoinPath(Out(), name); }

    // Takes the arguments by value because it appends to them. The info tests call RunLandport
    // directly instead, without -q, since they read what it prints.
    static int Landport(std::vector<std::string> arguments) {
        arguments.push_back("-q");
        return RunLandport(arguments);
    }

    void WriteRecord() const { testing::WriteUtmRecord(Terrain()); }

    // Returns the level through a parameter because ASSERT_EQ works only in functions returning
    // void. A failed load ends this helper, not its caller.
    static void LoadLevel(const std::string& terrain, int lod, TheaterLClass& level) {
        level.lod = lod;
        level.lFilePath = JoinPath(terrain, "Theater.L" + std::to_string(lod));
        level.oFilePath = JoinPath(terrain, "Theater.O" + std::to_string(lod));
        std::string damage;
        ASSERT_EQ(level.Load(damage), 0) << damage;
    }

    // An empty terrain means the fixture's own theater. The posts are read from disk at each call,
    // south row first, so call it after SetPosts to see the edits.
    std::vector<int16_t> Elevations(int lod, const std::string& terrain = "") const {
        TheaterLClass level;
        LoadLevel(terrain.empty() ? Terrain() : terrain, lod, level);
        return {level.elevations.begin(), level.elevations.end()};
    }

    // Sets posts of a level (row counted from the south, column, feet).
    void SetPosts(int lod, const std::vector<std::array<int, 3>>& posts) const {
        TheaterLClass level;
        LoadLevel(Terrain(), lod, level);
        for (const auto& [row, column, feet] : posts) {
            level.elevations[level.PostIndex(row, column)] = static_cast<int16_t>(feet);
        }
        level.modified = true;
        ASSERT_EQ(level.Save(), 0);
    }

    // Band 1 of a raster GDAL opens, row 0 first.
    static std::vector<double> RasterValues(GDALDatasetH dataset) {
        const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
        // Doubles hold every 16-bit value exactly, so one helper serves Int16 and UInt16 bands and
        // the tests can compare with plain equality.
        std::vector<double> values(static_cast<size_t>(width) * height);
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, width, height, values.data(), width,
                               height, GDT_Float64, 0, 0),
                  CE_None);
        return values;
    }

    // The level's posts as north-up raster rows: its last row first.
    static std::vector<double> NorthUp(const std::vector<int16_t>& level, int32_t width) {
        std::vector<double> rows;
        for (int32_t row = width - 1; row >= 0; --row) {
            for (int32_t column = 0; column < width; ++column) {
                rows.push_back(level[static_cast<size_t>(row) * width + column]);
            }
        }
        return rows;
    }

    static std::vector<std::string> Entries(const std::string& path) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(kestrel::testing::FsPath(path))) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order, so the names are sorted to compare with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder;
};

TEST_F(ExportVrtInfo, GeoTiffIsNorthUpInMetresOrFeetAndPlacedByTheRecordOrOnTheLocalGrid) {
    struct Case {
        const char* name;
        int lod;
        bool record;
        bool feet;  // --units ft
    };
    const Case cases[] = {{"level 0 georeferenced", 0, true, false},
                          {"level 2 georeferenced, feet", 2, true, true},
                          {"level 1 local", 1, false, false},
                          {"level 1 local, feet", 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(kestrel::testing::FsPath(GeoreferencePath(Terrain())));
        if (c.record) WriteRecord();
        const int32_t width = kPosts >> c.lod;
        // A marker in the level's north-west corner.
        SetPosts(c.lod, {{width - 1, 0, 4321}});
        const std::string output = OutFile("level.tif");
        // Each case replaces the last one's raster.
        std::vector<std::string> arguments = {"elevation", "export", Theater(), output, "--level",
                                              std::to_string(c.lod), "--overwrite"};
        if (c.feet) arguments.insert(arguments.end(), {"--units", "ft"});
        ASSERT_EQ(Landport(arguments), 0);

        const Dataset raster = OpenRaster(output);
        ASSERT_TRUE(raster);
        const GDALRasterBandH band = GDALGetRasterBand(raster.get(), 1);
        EXPECT_EQ(GDALGetRasterDataType(band), c.feet ? GDT_Int16 : GDT_Float32);
        EXPECT_STREQ(GDALGetRasterUnitType(band), c.feet ? "ft" : "m");
        int hasNoData = 0;
        GDALGetRasterNoDataValue(band, &hasNoData);
        EXPECT_FALSE(hasNoData);
        ASSERT_EQ(GDALGetRasterXSize(raster.get()), width);
        ASSERT_EQ(GDALGetRasterYSize(raster.get()), width);

        // A local grid is in the unit of its heights.
        const double localSpacing = kLevelZeroPostSpacingFeet * (c.feet ? 1.0 : kMetresPerFoot);
        const double spacing = (c.record ? kSpacing : localSpacing) * (1 << c.lod);
        const double originX = c.record ? kOriginX : 0, originY = c.record ? kOriginY : 0;
        double transform[6];
        ASSERT_EQ(GDALGetGeoTransform(raster.get(), transform), CE_None);
        EXPECT_DOUBLE_EQ(transform[0], originX);
        EXPECT_DOUBLE_EQ(transform[1], spacing);
        EXPECT_DOUBLE_EQ(transform[3], originY + width * spacing);
        EXPECT_DOUBLE_EQ(transform[5], -spacing);
        const OGRSpatialReferenceH crs = GDALGetSpatialRef(raster.get());
        if (c.record) {
            ASSERT_NE(crs, nullptr);
            EXPECT_STREQ(OSRGetAuthorityCode(crs, nullptr), "32610");
        } else {
            EXPECT_EQ(crs, nullptr);
        }

        std::vector<double> expected = NorthUp(Elevations(c.lod), width);
        if (!c.feet) {
            for (double& value : expected) value = static_cast<float>(value * kMetresPerFoot);
        }
        const std::vector<double> values = RasterValues(raster.get());
        EXPECT_EQ(values[0], c.feet ? 4321 : static_cast<float>(4321 * kMetresPerFoot));  // row 0, column 0: north-west
        EXPECT_EQ(values, expected);
    }
}

TEST_F(ExportVrtInfo, ExportThenImportWithTheSamePlacementGivesLevelZeroBack) {
    WriteRecord();
    SetPosts(0, {{kPosts - 1, 0, 4321}, {3, 7, 1}, {200, 300, 9000}, {101, 100, 32767}});
    const std::vector<int16_t> exported = Elevations(0);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // The export's band unit and every .aux.xml are taken away before
        // the import, as GIS tools that rewrite a raster do: the import then
        // assumes metres.
        bool unitLost;
    };
    const Case cases[] = {
        {"level0.tif", {}, false},
        {"feet.tif", {"--units", "ft"}, false},
        {"unit-lost.tif", {}, true},
        {"level0.asc", {}, true},
        {"feet.asc", {"--units", "ft"}, false},
        {"level0.png", {"--units", "ft"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"elevation", "export", Theater(), OutFile(c.name)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Landport(arguments), 0);
        std::string source = OutFile(c.name);
        if (c.unitLost) {
            // A copy through memory with the unit cleared, as gdal_calc or
            // gdal_translate -srcwin write it.
            const std::string stripped = OutFile(std::string("stripped-") + c.name + ".tif");
            {
                const Dataset opened = OpenRaster(source);
                ASSERT_TRUE(opened);
                const Dataset memory(
                    GDALCreateCopy(GDALGetDriverByName("MEM"), "", opened.get(), FALSE, nullptr, nullptr, nullptr));
                ASSERT_TRUE(memory);
                GDALSetRasterUnitType(GDALGetRasterBand(memory.get(), 1), "");
                const Dataset copy(GDALCreateCopy(GDALGetDriverByName("GTiff"), stripped.c_str(), memory.get(), FALSE,
                                                  nullptr, nullptr, nullptr));
                ASSERT_TRUE(copy);
            }
            std::filesystem::remove(kestrel::testing::FsPath(stripped + ".aux.xml"));
            const Dataset check = OpenRaster(stripped);
            ASSERT_TRUE(check);
            ASSERT_STREQ(GDALGetRasterUnitType(GDALGetRasterBand(check.get(), 1)), "");
            source = stripped;
        }
        // Into another theater, whose level 0 differs until the import.
        const std::string twin = folder.File(std::string("twin-") + c.name);
        std::filesystem::create_directories(kestrel::testing::FsPath(twin));
        {
            ConsoleCapture quiet;
            ASSERT_EQ(GenerateSampleTheater(twin, {kSegments, 9}), 0);
        }
        ASSERT_NE(Elevations(0, twin), exported);
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(RunLandport({"elevation", "import", source, twin, "--origin", std::to_string(kOriginX),
                               std::to_string(kOriginY), "--srs", "EPSG:32610"}),
                  0);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(Elevations(0, twin), exported);
        // Its cells are the posts, whichever way the format rounds their size.
        EXPECT_NE(output.find("Resampling: average (a source cell a post)"), std::string::npos) << output;
    }
}

TEST_F(ExportVrtInfo, AsciiGridHoldsTheExactMetresOrWholeFeet) {
    // North-west corner, then along the top row.
    SetPosts(0, {{kPosts - 1, 0, 4321}, {kPosts - 1, 1, -40}, {kPosts - 1, 2, 0}, {kPosts - 1, 3, -32768},
                 {kPosts - 1, 4, 32767}, {kPosts - 1, 5, 1}});
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* firstValues;  // the top row's first six values
    };
    const Case cases[] = {
        {"metres.asc", {}, "1317.0408 -12.192 0 -9987.6864 9987.3816 0.3048 "},
        {"feet.asc", {"--units", "ft"}, "4321 -40 0 -32768 32767 1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"elevation", "export", Theater(), OutFile(c.name)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Landport(arguments), 0);
        const std::vector<uint8_t> bytes = ReadBytes(OutFile(c.name));
        const std::string text(bytes.begin(), bytes.end());
        // The first data line follows the header's last line.
        const size_t header = text.find("cellsize");
        ASSERT_NE(header, std::string::npos) << text.substr(0, 300);
        const size_t data = text.find_first_not_of(' ', text.find('\n', header) + 1);
        EXPECT_EQ(text.substr(data, std::strlen(c.firstValues)), c.firstValues);
    }
}

TEST_F(ExportVrtInfo, PngNeedsAUnitOrAZRangeAndMapsItOntoSixteenBits) {
    // North-west corner -40 ft, then 500 and 2000 ft along the top row.
    SetPosts(0, {{kPosts - 1, 0, -40}, {kPosts - 1, 1, 500}, {kPosts - 1, 2, 2000}});
    // Whole metres would round the heights; whole feet are taken only when
    // asked for, and hold no height below zero.
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{}, std::vector<std::string>{"--units", "ft"}}) {
        std::vector<std::string> arguments = {"elevation", "export", Theater(), OutFile("refused.png")};
        arguments.insert(arguments.end(), refused.begin(), refused.end());
        EXPECT_EQ(Landport(arguments), 1);
        EXPECT_EQ(Entries(Out()), std::vector<std::string>{});
    }

    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* unit;
        double perFoot;
        std::array<double, 3> expected;  // the three posts
    };
    const Case cases[] = {
        // round((v - LOW) / (HIGH - LOW) * 65535), clamped
        {"feet", {"--z-range", "-100", "900", "--units", "ft"}, "ft", 1.0, {3932, 39321, 65535}},
        {"metres", {"--z-range", "-100", "900"}, "m", kMetresPerFoot, {5754, 16541, 46504}},
        {"metres asked for", {"--z-range", "-100", "900", "--units", "m"}, "m", kMetresPerFoot, {5754, 16541, 46504}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(kestrel::testing::FsPath(OutFile("mapped.png.aux.xml")));
        std::vector<std::string> arguments = {"elevation", "export", Theater(), OutFile("mapped.png"), "--overwrite"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Landport(arguments), 0);
        const Dataset raster = OpenRaster(OutFile("mapped.png"));
        ASSERT_TRUE(raster);
        const GDALRasterBandH band = GDALGetRasterBand(raster.get(), 1);
        EXPECT_EQ(GDALGetRasterDataType(band), GDT_UInt16);
        const std::vector<double> values = RasterValues(raster.get());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(values[i], c.expected[i]) << i;

        // The .aux.xml's scale and offset give the heights in the unit it
        // names, to half a step (the clamped post aside).
        EXPECT_TRUE(FileExists(OutFile("mapped.png.aux.xml")));
        EXPECT_STREQ(GDALGetRasterUnitType(band), c.unit);
        int hasScale = 0, hasOffset = 0;
        const double scale = GDALGetRasterScale(band, &hasScale), offset = GDALGetRasterOffset(band, &hasOffset);
        ASSERT_TRUE(hasScale && hasOffset);
        const double step = 1000.0 / 65535.0;
        EXPECT_NEAR(offset, -100, 1e-9);
        EXPECT_NEAR(scale, step, 1e-12);
        const std::vector<int16_t> level = Elevations(0);
        const std::vector<double> heights = NorthUp(level, kPosts);
        size_t checked = 0;
        for (size_t i = 0; i < heights.size(); ++i) {
            const double height = heights[i] * c.perFoot;
            if (height < -100 || height > 900) continue;
            ASSERT_NEAR(values[i] * scale + offset, height, step / 2 + 1e-9) << i;
            ++checked;
        }
        EXPECT_GT(checked, heights.size() / 10);
    }
}

TEST_F(ExportVrtInfo, VrtOpensLandtweaksRawFileTheRightWayUp) {
    WriteRecord();
    SetPosts(2, {{127, 0, 4321}});
    const std::string raw = folder.File("raw");
    std::filesystem::create_directories(kestrel::testing::FsPath(raw));
    {
        ConsoleCapture quiet;
        ASSERT_EQ(landtweak::RunLandtweak({"-x", "%" + Terrain(), "*" + raw, "#2", "=e"}), 0);
    }
    const std::string component = JoinPath(raw, "Theater.e2");
    ASSERT_TRUE(FileExists(component));
    const std::vector<double> level = NorthUp(Elevations(2), 128);

    struct Case {
        const char* name;
        bool record;  // a Theater.geo beside the raw file
        double originX, spacing;
    };
    const Case cases[] = {{"georeferenced", true, kOriginX, kSpacing * 4},
                          {"local", false, 0, kLevelZeroPostSpacingFeet * 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(kestrel::testing::FsPath(GeoreferencePath(raw)));
        if (c.record) {
            std::filesystem::copy_file(kestrel::testing::FsPath(GeoreferencePath(Terrain())),
                                       kestrel::testing::FsPath(GeoreferencePath(raw)));
        }
        // In another folder than the raw file: the VRT finds it by a relative path.
        const std::string vrt = OutFile("e2.vrt");
        ASSERT_EQ(Landport({"elevation", "vrt", component, vrt, "--overwrite"}), 0);
        const std::vector<uint8_t> bytes = ReadBytes(vrt);
        EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("relativeToVRT=\"1\">../raw/Theater.e2<"),
                  std::string::npos);

        const Dataset opened = OpenRaster(vrt);
        ASSERT_TRUE(opened) << LastGdalError();
        EXPECT_STREQ(GDALGetRasterUnitType(GDALGetRasterBand(opened.get(), 1)), "ft");
        double transform[6];
        ASSERT_EQ(GDALGetGeoTransform(opened.get(), transform), CE_None);
        EXPECT_DOUBLE_EQ(transform[0], c.originX);
        EXPECT_DOUBLE_EQ(transform[1], c.spacing);
        EXPECT_EQ(GDALGetSpatialRef(opened.get()) != nullptr, c.record);
        const std::vector<double> values = RasterValues(opened.get());
        EXPECT_EQ(values[0], 4321);
        EXPECT_EQ(values, level);
    }

    // A size that is no square grid of 16-bit posts is refused.
    const std::string odd = JoinPath(raw, "Theater.e3");
    WriteBytes(odd, std::vector<uint8_t>(2 * 16 * 16 + 2));
    EXPECT_EQ(Landport({"elevation", "vrt", odd, OutFile("e3.vrt")}), 2);
    EXPECT_FALSE(NameExists(OutFile("e3.vrt")));
}

// A file name the system takes (up to 255 bytes), with its sidecars, is
// written: the scratch folder beside it keeps only the start of the name.
TEST_F(ExportVrtInfo, ALongNameTheSystemTakesIsWritten) {
    std::string stem = "a";
    for (int i = 0; i < 118; ++i) stem += "\xc3\xa9";  // é: 237 bytes, 249 with ".asc.aux.xml"
    if (OutFile(stem).size() + 12 > kestrel::testing::kLongestPath) {
        GTEST_SKIP() << "the whole path passes what this system takes";
    }
    const std::vector<std::vector<std::string>> exports = {
        {"elevation", "export", Theater(), OutFile(stem + ".asc")},
        {"elevation", "export", Theater(), OutFile(stem + ".tif"), "--level", "2"},
        {"image", "export", Theater(), OutFile(stem + ".png")},
    };
    for (const std::vector<std::string>& arguments : exports) {
        SCOPED_TRACE(arguments[3]);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Landport(arguments), 0);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors, "");
        EXPECT_TRUE(FileExists(arguments[3]));
    }
    EXPECT_TRUE(FileExists(OutFile(stem + ".asc.aux.xml")));
    EXPECT_EQ(Entries(Out()).size(), 4u);  // nothing else left beside them
}

// Where no scratch folder can be made (here: its path would pass the
// longest the system takes, in a folder whose own path is just short
// enough), the refusal names the folder the files were to go into: the
// far-tile export's is OUTPUT_DIR itself, not a folder beside it.
TEST_F(ExportVrtInfo, AScratchFolderThatCannotBeMadeNamesTheFolder) {
    if (kestrel::testing::kLongestPath < 1024) GTEST_SKIP() << "a path past the limit may be made here";
    std::string deep = Out();
    while (deep.size() + 2 * 100 < kestrel::testing::kLongestPath - 16) deep = JoinPath(deep, std::string(99, 'd'));
    deep = JoinPath(deep, std::string(kestrel::testing::kLongestPath - 16 - deep.size() - 1, 'e'));
    std::filesystem::create_directories(kestrel::testing::FsPath(deep));
    const std::string output = JoinPath(deep, "x.tif");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Landport({"elevation", "export", Theater(), output}), 4);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(output + ": cannot be written: no scratch folder can be made in " + deep + " ("),
              std::string::npos)
        << errors;
    EXPECT_EQ(Entries(deep), std::vector<std::string>{});
}

// A VRT never takes the place of the file it opens (by any path to it); a
// place no file can go is said by the VRT and by every kind of image the
// words the elevation export uses.  The source and the output folder stay
// as they were.
TEST_F(ExportVrtInfo, OutputsThatCannotBeAreRefusedAlike) {
    const std::string raw = folder.File("raw");
    std::filesystem::create_directories(kestrel::testing::FsPath(raw));
    const std::string component = JoinPath(raw, "Theater.e5");
    const std::vector<uint8_t> elevations(2 * 16 * 16, 7);
    WriteBytes(component, elevations);
    const std::string missing = folder.File("missing");
    struct Place {
        const char* name;
        std::string folder;  // of the output, beside Out()'s a-file and a-folder.*
        bool outputIsAFolder;
        std::string said;    // on standard error, after the output's name
    };
    const Place places[] = {
        {"output folder missing", missing, false, ": cannot be written: its folder " + missing + " does not exist\n"},
        {"output folder a file", OutFile("a-file"), false,
         ": cannot be written: " + OutFile("a-file") + ", where it would go, is a regular file, not a folder\n"},
        {"output is a folder", Out(), true, ": cannot be written: it is a folder\n"},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"elevation", "vrt", component, "vrt"}, {"image", "export", Theater(), "tga"}, {"image", "export", Theater(), "png"}};
    WriteBytes(OutFile("a-file"), {'x'});
    std::vector<std::string> outFiles = {"a-file"};
    for (const std::vector<std::string>& command : commands) {
        const std::string name = "a-folder." + command[3];
        std::filesystem::create_directories(kestrel::testing::FsPath(OutFile(name)));
        outFiles.push_back(name);
    }
    std::sort(outFiles.begin(), outFiles.end());
    for (const std::vector<std::string>& command : commands) {
        for (const Place& place : places) {
            SCOPED_TRACE(command[0] + " " + command[1] + " ." + command[3] + ": " + place.name);
            const std::string output = JoinPath(place.folder, (place.outputIsAFolder ? "a-folder." : "out.") + command[3]);
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(Landport({command[0], command[1], command[2], output}), 4);
            const std::string errors = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(errors.find(output + place.said), std::string::npos) << errors;
            EXPECT_EQ(Entries(Out()), outFiles);
        }
    }
    const std::string itself[] = {component, JoinPath(JoinPath(raw, ".."), "raw/Theater.e5")};
    for (const std::string& output : itself) {
        SCOPED_TRACE(output);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Landport({"elevation", "vrt", component, output}), 1);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(output + ": is " + component + " itself, which the VRT would replace"), std::string::npos)
            << errors;
        EXPECT_EQ(ReadBytes(component), elevations);
        EXPECT_EQ(Entries(raw), std::vector<std::string>{"Theater.e5"});
    }
    EXPECT_FALSE(NameExists(missing));
}

// An export refuses an output that exists before it reads anything, and
// replaces it with --overwrite.
TEST_F(ExportVrtInfo, AnExistingOutputIsRefusedUnlessOverwriteIsGiven) {
    const std::string raw = folder.File("raw");
    std::filesystem::create_directories(kestrel::testing::FsPath(raw));
    WriteBytes(JoinPath(raw, "Theater.e4"), std::vector<uint8_t>(2 * 32 * 32, 7));
    WriteBytes(JoinPath(raw, "Theater.e5"), std::vector<uint8_t>(2 * 16 * 16, 7));
    struct Case {
        const char* name;
        std::vector<std::string> first, second;  // the second writes other bytes to the same output
        std::string output;
    };
    const Case cases[] = {
        {"elevation export", {"elevation", "export", Theater(), OutFile("level.tif"), "--level", "4"},
         {"elevation", "export", Theater(), OutFile("level.tif"), "--level", "5"}, OutFile("level.tif")},
        {"elevation vrt", {"elevation", "vrt", JoinPath(raw, "Theater.e4"), OutFile("raw.vrt")},
         {"elevation", "vrt", JoinPath(raw, "Theater.e5"), OutFile("raw.vrt")}, OutFile("raw.vrt")},
        {"image export", {"image", "export", Theater(), OutFile("level.tga")},
         {"image", "export", Theater(), OutFile("level.tga"), "--level", "3"}, OutFile("level.tga")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Landport(c.first), 0);
        const std::vector<uint8_t> before = ReadBytes(c.output);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Landport(c.second), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "landport: " + c.output + ": exists; give --overwrite to replace it\n");
        EXPECT_EQ(ReadBytes(c.output), before);

        std::vector<std::string> replacing = c.second;
        replacing.push_back("--overwrite");
        EXPECT_EQ(Landport(replacing), 0);
        EXPECT_NE(ReadBytes(c.output), before);
    }
    // Nothing is read before the refusal: a theater that is not there is
    // not even looked for.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Landport({"elevation", "export", folder.File("nowhere"), OutFile("level.tif")}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "landport: " + OutFile("level.tif") + ": exists; give --overwrite to replace it\n");
}

// The level of a raw file is read from a name ending in .e0 to .e5 only;
// any other name is level 0, whatever digit it ends in.  The level sets the
// local grid's spacing.
TEST_F(ExportVrtInfo, VrtTakesTheLevelFromTheNamesEndingOnly) {
    struct Case {
        const char* name;
        int level;
    };
    const Case cases[] = {{"Theater.e3", 3}, {"korea.E2", 2}, {"dem_2015", 0}, {"grid1", 0}, {"Theater.e0.v2", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raw = OutFile(c.name);
        WriteBytes(raw, std::vector<uint8_t>(2 * 16 * 16, 0));
        const std::string vrt = raw + ".vrt";
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(RunLandport({"elevation", "vrt", raw, vrt}), 0);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(" as level " + std::to_string(c.level) + ", 16 x 16 posts"), std::string::npos)
            << printed;
        const Dataset opened = OpenRaster(vrt);
        ASSERT_TRUE(opened) << LastGdalError();
        double transform[6];
        ASSERT_EQ(GDALGetGeoTransform(opened.get(), transform), CE_None);
        EXPECT_DOUBLE_EQ(transform[1], kLevelZeroPostSpacingFeet * (1 << c.level));
    }
}

// The grid's spacing is said in the unit of the record's CRS, or in the
// source's own units for a record without one.
TEST_F(ExportVrtInfo, TheGridsSpacingSaysItsUnit) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool crs;  // the record's: UTM zone 10N, else none
        const char* said;
    };
    const Case cases[] = {
        {"info", {"info", Theater()}, true, "Georeference: WGS 84 / UTM zone 10N, south-west corner 480000 4080000, "
                                            "level 0 spacing 249.9344745 metre, 512 posts\n"},
        {"export", {"elevation", "export", Theater(), OutFile("level1.tif"), "--level", "1"}, true,
         "Georeferenced: WGS 84 / UTM zone 10N, south-west corner 480000 4080000, 499.868949 metre a post\n"},
        {"info of a local record", {"info", Theater()}, false, "level 0 spacing 2 source units, 512 posts\n"},
        {"export of a local record", {"elevation", "export", Theater(), OutFile("local.tif")}, false,
         "Georeferenced: no CRS, south-west corner 480000 4080000, 2 source units a post\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoreferenceRecord record;
        if (c.crs) record.crsWkt = WktOf(SpatialReferenceFromUser("EPSG:32610").get());
        record.originX = kOriginX;
        record.originY = kOriginY;
        record.spacing = c.crs ? kSpacing : 2;
        record.posts = kPosts;
        const std::string text = FormatGeoreference(record);
        WriteBytes(GeoreferencePath(Terrain()), {text.begin(), text.end()});
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(RunLandport(c.arguments), 0);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
    }
}

TEST_F(ExportVrtInfo, InfoTellsLevelsAndAWaitingJournal) {
    // The pass without a journal must come first, as the journal written in the second pass is not
    // removed.
    for (const bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "journal" : "no journal");
        // One arbitrary byte is enough: info reports that the journal is there and still returns
        // 0.
        if (journal) WriteBytes(JoinPath(Terrain(), kJournalName), {'x'});
        ::testing::internal::CaptureStdout();
        // The status is kept and checked later, so that the capture has ended before a failed
        // check prints anything.
        const int status = RunLandport({"info", Theater()});
        const std::string text = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_NE(text.find("Segments: 8\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Level 0: 512 x 512 posts, "), std::string::npos) << text;
        EXPECT_NE(text.find("Level 5: 16 x 16 posts, "), std::string::npos) << text;
        EXPECT_NE(text.find("Palette: 256 entries"), std::string::npos) << text;
        // Comparing with the flag checks both ways: the notice must appear with a journal and be
        // absent without one.
        EXPECT_EQ(text.find("an interrupted run's journal waits") != std::string::npos, journal) << text;
    }
}

// The exports of a level say alike that the theater has no such level, and
// warn alike that a waiting journal may change it.
TEST_F(ExportVrtInfo, ExportsOfALevelSayTheTheatersStateAlike) {
    const std::string terrain = FindTheater(Theater()).Value().terrainFolder;
    const std::string journalWarning = "warning: " + terrain +
                                       ": an interrupted run's journal waits: the level may change when the next "
                                       "run of landtweak, landsmith or landport finishes or undoes it\n";
    const std::vector<std::string> exports[] = {
        {"elevation", "export", Theater(), OutFile("level.tif"), "--level", "3"},
        {"image", "export", Theater(), OutFile("level.png"), "--level", "3"},
    };
    for (const std::vector<std::string>& arguments : exports) {
        SCOPED_TRACE(arguments[0]);
        WriteBytes(JoinPath(Terrain(), kJournalName), {'x'});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Landport(arguments), 0);
        std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(journalWarning), std::string::npos) << errors;
        std::filesystem::remove(kestrel::testing::FsPath(JoinPath(Terrain(), kJournalName)));
        std::filesystem::remove(kestrel::testing::FsPath(arguments[3]));

        const std::string level = LevelFilePath(Terrain(), 3), offsets = OffsetFilePath(Terrain(), 3);
        const std::vector<uint8_t> levelBytes = ReadBytes(level), offsetBytes = ReadBytes(offsets);
        std::filesystem::remove(kestrel::testing::FsPath(level));
        std::filesystem::remove(kestrel::testing::FsPath(offsets));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Landport(arguments), 3);
        errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors, "landport: " + terrain + ": the theater has no level 3 (no Theater.L3)\n");
        EXPECT_FALSE(NameExists(arguments[3]));
        WriteBytes(level, levelBytes);
        WriteBytes(offsets, offsetBytes);
    }
}

TEST_F(ExportVrtInfo, RefusalsLeaveNoOutputBehind) {
    std::filesystem::create_directories(kestrel::testing::FsPath(OutFile("a-folder.tif")));
    // Level 3 damaged: its level file is cut in half.
    const std::string level3 = JoinPath(Terrain(), "Theater.L3");
    std::vector<uint8_t> bytes = ReadBytes(level3);
    bytes.resize(bytes.size() / 2);
    WriteBytes(level3, bytes);

    WriteBytes(OutFile("a-file"), {'x'});
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string said = "";  // on standard error
    };
    const std::string missing = folder.File("missing");
    const Case cases[] = {
        {"damaged level", {Theater(), OutFile("level3.tif"), "--level", "3"}, 3},
        {"no theater", {folder.File("nowhere"), OutFile("none.tif")}, 3},
        {"unknown extension", {Theater(), OutFile("level.xyz")}, 1},
        {"output folder missing", {Theater(), JoinPath(missing, "level.tif")}, 4,
         ": cannot be written: its folder " + missing + " does not exist\n"},
        {"output folder a file", {Theater(), JoinPath(OutFile("a-file"), "level.tif")}, 4,
         ": cannot be written: " + OutFile("a-file") + ", where it would go, is a regular file, not a folder\n"},
        {"output is a folder", {Theater(), OutFile("a-folder.tif")}, 4, ": cannot be written: it is a folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"elevation", "export"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Landport(arguments), c.status);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
        EXPECT_EQ(Entries(Out()), (std::vector<std::string>{"a-file", "a-folder.tif"}));
    }

    // No export goes under the name of a theater's own file: the level,
    // the palette or a far-tile file it would replace stays as it is.
    const std::string raw = folder.File("Theater.e0");
    WriteBytes(raw, std::vector<uint8_t>(2 * 16 * 16, 0));
    const std::string texture = JoinPath(Theater(), "texture");
    std::filesystem::create_directories(kestrel::testing::FsPath(texture));
    WriteBytes(JoinPath(texture, "Fartiles.dds"), {'d', 'd', 's'});
    const std::vector<std::string> ownFiles[] = {
        {"image", "export", Theater(), JoinPath(Terrain(), "Theater.L2"), "--of", "PNG"},
        {"image", "export", Theater(), JoinPath(Terrain(), "Theater.map"), "--of", "BMP"},
        {"elevation", "export", Theater(), JoinPath(Terrain(), "Theater.L0"), "--format", "GTiff"},
        {"elevation", "export", Theater(), JoinPath(Terrain(), "theater.map"), "--format", "AAIGrid"},
        {"elevation", "export", Theater(), JoinPath(texture, "Fartiles.dds"), "--format", "PNG", "--units", "ft"},
        {"elevation", "vrt", raw, JoinPath(Terrain(), "Theater.O0")},
    };
    for (const std::vector<std::string>& arguments : ownFiles) {
        SCOPED_TRACE(arguments[3]);
        const std::string target = NameExists(arguments[3]) ? arguments[3] : JoinPath(Terrain(), "Theater.map");
        const std::vector<uint8_t> bytes = ReadBytes(target);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Landport(arguments), 1);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(" is the name of a theater's own file, which the "), std::string::npos) << errors;
        EXPECT_EQ(ReadBytes(target), bytes);
    }

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunLandport({"info", Theater()}), 3);
    const std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("Level 3: damaged"), std::string::npos) << text;
    EXPECT_NE(text.find("Level 4: 32 x 32 posts"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrel::landport
