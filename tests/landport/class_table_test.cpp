#include "landport/class_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/texture_generator.h"

namespace kestrel::landport {
namespace {

ClassTable Parsed(const std::string& text) {
    ClassTable table;
    std::string why;
    EXPECT_TRUE(ParseClassTable(text, table, why)) << why;
    return table;
}

TEST(ClassTable, ReadsCodesNamesTilesAndColours) {
    const ClassTable table = Parsed(
        "\xEF\xBB\xBF"
        "# a comment before the header\r\n"
        " Code , Name , Tiles , Color \r\n"
        "\r\n"
        "10, Tree cover ,7  8 9,#2e6B2E\r\n"
        "# between rows\r\n"
        "\"243\",\"Land, with \"\"natural\"\" vegetation\",set:1 3,#000000\r\n"
        "sea,Sea,0,#1F4E79");
    ASSERT_EQ(table.classes.size(), 3u);
    EXPECT_EQ(table.classes[0], (LandClass{"10", 10, "Tree cover", {7, 8, 9}, 0x2E6B2E}));
    std::vector<int32_t> setOne;
    for (int32_t t = 16; t < 32; ++t) setOne.push_back(t);
    setOne.push_back(3);
    EXPECT_EQ(table.classes[1], (LandClass{"243", 243, "Land, with \"natural\" vegetation", setOne, 0}));
    EXPECT_EQ(table.classes[2], (LandClass{"sea", std::nullopt, "Sea", {0}, 0x1F4E79}));
    EXPECT_EQ(table.IndexOfValue(243), 1);
    EXPECT_EQ(table.IndexOfValue(11), -1);
    EXPECT_EQ(table.IndexOfName("sea"), 2);
    EXPECT_EQ(table.IndexOfName("10"), -1);  // a number is no class name
}

TEST(ClassTable, RefusesWhatItCannotUseNamingTheLine) {
    const std::string header = "code,name,tiles,colour\n";
    const struct {
        std::string text;
        std::string why;
    } cases[] = {
        {"", "it is empty"},
        {"# only a comment\n", "it is empty"},
        {"code,name,tiles\n1,a,0,#000000\n", "line 1: the header is not"},
        {"name,code,tiles,colour\n", "line 1: the header is not"},
        {header, "it has no classes after its header"},
        {header + "10,Trees,7\n", "line 2: 3 fields where code,name,tiles,colour are 4"},
        {header + "243,Land, with vegetation,1,#000000\n", "line 2: 5 fields where"},
        {header + "10,Trees,7,#000000\n\n010,More trees,8,#000000\n",
         "line 4: code 010 is listed twice (first on line 2)"},
        {header + "sea,Sea,0,#000000\nsea,Sea again,1,#000000\n", "line 3: code sea is listed twice"},
        {header + "10,Trees,7,#12345\n", "line 2: colour \"#12345\" is not #RRGGBB"},
        {header + "10,Trees,7,123456\n", "colour \"123456\" is not #RRGGBB"},
        {header + "10,Trees,7,#GG0000\n", "colour \"#GG0000\" is not #RRGGBB"},
        {header + "10,Trees,7,\n", "colour \"\" is not #RRGGBB"},
        {header + "10,Trees,1024,#000000\n", "line 2: tile 1024 is out of range (0..1023)"},
        {header + "10,Trees,-1,#000000\n", "tile -1 is out of range"},
        {header + "10,Trees,99999999999,#000000\n", "tile 99999999999 is out of range"},
        {header + "10,Trees,set:64,#000000\n", "\"set:64\" names no texture set (0..63)"},
        {header + "10,Trees,set:x,#000000\n", "\"set:x\" names no texture set"},
        {header + "10,Trees,7 seven,#000000\n", "\"seven\" is not a tile number"},
        {header + "10,Trees,7 7,#000000\n", "tile 7 is listed twice"},
        {header + "10,Trees,3 set:0,#000000\n", "tile 3 is listed twice"},
        {header + "10,Trees, ,#000000\n", "line 2: the class has no tiles"},
        {header + ",Trees,7,#000000\n", "line 2: the code is empty"},
        {header + "10,,7,#000000\n", "line 2: the name of code 10 is empty"},
        {header + "4294967296,Big,7,#000000\n", "code 4294967296 does not fit in 32 bits"},
        {header + "1e3,Odd,7,#000000\n", "code \"1e3\" is neither a whole number nor a name"},
        {header + "10,\"Trees,7,#000000\n", "line 2: a quote in field 2 is not closed"},
        {header + "10,\"Trees\" and more,7,#000000\n", "line 2: field 2 goes on after its closing quote"},
    };
    for (const auto& c : cases) {
        ClassTable table;
        table.classes.push_back({});
        std::string why;
        EXPECT_FALSE(ParseClassTable(c.text, table, why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << "\ngave: " << why;
        EXPECT_TRUE(table.classes.empty()) << c.text;
    }
}

TEST(ClassTable, FileErrorsNameTheFile) {
    testing::TempFolder folder;
    const std::string path = folder.File("classes.csv");
    const std::string text = "code,name,tiles,colour\n10,Trees,7,#000000\n10,Again,8,#000000\n";
    testing::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    ClassTable table;
    std::string why;
    EXPECT_FALSE(ReadClassTable(path, table, why));
    EXPECT_EQ(why, path + ": line 3: code 10 is listed twice (first on line 2)");
    EXPECT_FALSE(ReadClassTable(folder.File("missing.csv"), table, why));
    EXPECT_EQ(why.rfind(folder.File("missing.csv") + ": ", 0), 0u) << why;
}

TEST(ClassTable, PrintedTablesReadBackTheSame) {
    const ClassTable& builtIn = DefaultElevationTable();
    const std::string printed = FormatClassTable(builtIn);
    EXPECT_EQ(printed,
              "code,name,tiles,colour\n"
              "sea,Sea,0,#1F4E79\n"
              "shore,Shore,16 17 18 19,#C8B88A\n"
              "low,Lowland,1 2 3 4 5 6,#5E8C3A\n"
              "hills,Hills,7 8 9 10 11 12,#7A8F4A\n"
              "mountains,Mountains,13 14 15,#8C7B5E\n"
              "rock,Rock,20 21 22 23 24 25,#7F7A75\n"
              "snow,Snow,set:2,#F2F4F7\n");
    EXPECT_EQ(Parsed(printed), builtIn);

    // Names that need quotes, tiles that only look like a set.
    ClassTable awkward;
    std::vector<int32_t> shuffled;
    for (int32_t t = 0; t < 16; ++t) shuffled.push_back(t == 0 ? 1 : t == 1 ? 0 : t);
    std::vector<int32_t> setsAndMore = {5};
    for (int32_t t = 48; t < 64; ++t) setsAndMore.push_back(t);
    for (int32_t t = 1008; t < 1024; ++t) setsAndMore.push_back(t);
    awkward.classes = {{"-9", -9, "No data, \"none\"", shuffled, 0x010203},
                       {"wet_land", std::nullopt, " padded ", setsAndMore, 0xFFFFFF},
                       {"7", 7, "#hash", {1023}, 0xABCDEF}};
    EXPECT_EQ(Parsed(FormatClassTable(awkward)), awkward);
}

// Tile numbers the sample textures (tools/make_textures) give a texture.
std::set<int32_t> SampleTextureTiles() {
    std::set<int32_t> tiles;
    const SampleTextureOptions options;
    for (size_t s = 0; s < options.tilesPerSet.size(); ++s) {
        for (int k = 0; k < std::min(options.tilesPerSet[s], kTilesPerTextureSet); ++k) {
            tiles.insert(static_cast<int32_t>(s) * kTilesPerTextureSet + k);
        }
    }
    return tiles;
}

void ExpectSampleTextures(const ClassTable& table, const std::string& which) {
    const std::set<int32_t> textured = SampleTextureTiles();
    for (const LandClass& row : table.classes) {
        for (const int32_t tile : row.tiles)
            EXPECT_TRUE(textured.contains(tile)) << which << " " << row.code << " " << tile;
    }
}

TEST(ClassTable, BuiltInTableNamesTheElevationClassesOnSampleTextures) {
    const ClassTable& table = DefaultElevationTable();
    for (const char* code : {"sea", "shore", "low", "hills", "mountains", "rock", "snow"}) {
        EXPECT_GE(table.IndexOfName(code), 0) << code;
    }
    EXPECT_EQ(table.classes.size(), 7u);
    ExpectSampleTextures(table, "built-in");

    // The README shows the same table, indented as a code block.
    const std::vector<uint8_t> readme = testing::ReadBytes(std::string(KESTREL_SOURCE_DIR) + "/README.md");
    std::string indented;
    const std::string printed = FormatClassTable(table);
    for (size_t at = 0; at < printed.size();) {
        const size_t end = printed.find('\n', at);
        indented += "    " + printed.substr(at, end + 1 - at);
        at = end + 1;
    }
    EXPECT_NE(std::string(readme.begin(), readme.end()).find(indented), std::string::npos) << indented;
}

TEST(ClassTable, ExampleTablesReadAndCoverTheirCodes) {
    const std::string folder = std::string(KESTREL_SOURCE_DIR) + "/docs/land-classes/";
    const struct {
        std::string file;
        std::vector<int32_t> codes;
    } examples[] = {
        {"esa-worldcover.csv", {10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 100}},
        {"corine-land-cover.csv", {111, 112, 121, 122, 123, 124, 131, 132, 133, 141, 142, 211, 212, 213, 221,
                                   222, 223, 231, 241, 242, 243, 244, 311, 312, 313, 321, 322, 323, 324, 331,
                                   332, 333, 334, 335, 411, 412, 421, 422, 423, 511, 512, 521, 522, 523}},
    };
    for (const auto& example : examples) {
        ClassTable table;
        std::string why;
        ASSERT_TRUE(ReadClassTable(folder + example.file, table, why)) << why;
        std::vector<int32_t> codes;
        for (const LandClass& row : table.classes) codes.push_back(row.value.value_or(-1));
        EXPECT_EQ(codes, example.codes) << example.file;
        ExpectSampleTextures(table, example.file);
        EXPECT_EQ(Parsed(FormatClassTable(table)), table) << example.file;
    }
}

}  // namespace
}  // namespace kestrel::landport
