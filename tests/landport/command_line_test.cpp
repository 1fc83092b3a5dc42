// landport's command line: each command's arguments parsed into its own
// options, or refused with the exact message the user reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "landport/command_line.h"

namespace kestrel::landport {
namespace {

struct ParseCase {
    std::vector<std::string> arguments;
    ParsedCommand expected;  // when error is empty
    std::string error = "";
};

// The options of a command that reads source into theater "T", or writes
// "T" into output "O", as the defaults leave them but for change.
template <class Options>
Options Into(const std::string& source, void (*change)(Options&) = nullptr) {
    Options options;
    options.source = source;
    options.theaterDir = "T";
    if (change != nullptr) change(options);
    return options;
}

template <class Options>
Options OutOf(void (*change)(Options&) = nullptr) {
    Options options;
    options.theaterDir = "T";
    options.output = "O";
    if (change != nullptr) change(options);
    return options;
}

std::vector<ParseCase> Cases() {
    return {
        // info: --of and its aliases, any case; no export's options.
        {{"info", "T"}, InfoOptions{"T", InfoFormat::kText}},
        {{"info", "T", "--of", "json"}, InfoOptions{"T", InfoFormat::kJson}},
        {{"info", "--format", "JSON", "T"}, InfoOptions{"T", InfoFormat::kJson}},
        {{"info", "T", "--output-format=text"}, InfoOptions{"T", InfoFormat::kText}},
        {{"info", "T", "--of", "xml"}, {}, "--of: the theater's description is written as text or json"},
        {{"info", "T", "--overwrite"}, {}, "--overwrite is no option of \"info\""},
        {{"info", "T", "--level", "2"}, {}, "--level is no option of \"info\""},
        {{"info", "T", "--bogus"}, {}, "unknown option --bogus"},
        {{"info"}, {}, "\"info\" takes one operand, 0 given (try \"landport info --help\")"},

        // elevation import: the placement and vertical options; no output
        // of its own, so no --of and no --overwrite.
        {{"elevation", "import", "S", "T"}, Into<ElevationImportOptions>("S")},
        {{"elevation", "import", "S", "T", "--origin", "1", "2", "--srs", "EPSG:32610", "--method", "max",
          "--max-slope", "45", "--units", "ft", "--z-range", "0", "100", "--allow-network"},
         Into<ElevationImportOptions>("S",
                                      [](ElevationImportOptions& o) {
                                          o.origin = {1, 2};
                                          o.srs = "EPSG:32610";
                                          o.elevationMethod = 3;
                                          o.maximumPhi = 79;
                                          o.units = VerticalUnit::kFoot;
                                          o.zRange = {0, 100};
                                          o.allowNetwork = true;
                                      })},
        {{"elevation", "import", "S", "T", "--overwrite"}, {}, "--overwrite is no option of \"elevation import\""},
        {{"elevation", "import", "S", "T", "--of", "GTiff"}, {}, "--of is no option of \"elevation import\""},
        {{"elevation", "import", "S", "T", "--nearest"}, {}, "--nearest is no option of \"elevation import\""},
        {{"elevation", "import", "S", "T", "--origin", "1", "2"}, {},
         "--origin needs --srs, the CRS its coordinates are in"},

        // elevation export: a GDAL driver by any of the three names.
        {{"elevation", "export", "T", "O"}, OutOf<ElevationExportOptions>()},
        {{"elevation", "export", "T", "O", "--of", "PNG", "--units", "ft", "--z-range", "-1", "1", "--level", "3",
          "--overwrite"},
         OutOf<ElevationExportOptions>(
                                      [](ElevationExportOptions& o) {
                                          o.format = "PNG";
                                          o.units = VerticalUnit::kFoot;
                                          o.zRange = {-1, 1};
                                          o.level = 3;
                                          o.overwrite = true;
                                      })},
        {{"elevation", "export", "T", "O", "--format", "AAIGrid"},
         OutOf<ElevationExportOptions>( [](ElevationExportOptions& o) { o.format = "AAIGrid"; })},
        {{"elevation", "export", "T", "O", "--output-format=GTiff"},
         OutOf<ElevationExportOptions>( [](ElevationExportOptions& o) { o.format = "GTiff"; })},
        {{"elevation", "export", "T", "O", "--level", "1", "--level", "2"}, {},
         "--level is given once to \"elevation export\""},
        {{"elevation", "export", "T", "O", "--level", "6"}, {}, "--level: the level is 0 to 5"},
        {{"elevation", "export", "T", "O", "--flip"}, {}, "--flip is no option of \"elevation export\""},
        {{"elevation", "export", "T", "O", "--of"}, {}, "--of needs 1 value"},
        {{"elevation", "export", "T"}, {},
         "\"elevation export\" takes two operands, 1 given (try \"landport elevation export --help\")"},

        // elevation vrt: a VRT always, so no --of.
        {{"elevation", "vrt", "C", "O"}, ComponentVrtOptions{"C", "O", false}},
        {{"elevation", "vrt", "C", "O", "--overwrite"}, ComponentVrtOptions{"C", "O", true}},
        {{"elevation", "vrt", "C", "O", "--of", "VRT"}, {}, "--of is no option of \"elevation vrt\""},
        {{"elevation", "vrt", "C", "O", "--level", "1"}, {}, "--level is no option of \"elevation vrt\""},

        // image export: a GDAL driver, else OUTPUT's extension says.
        {{"image", "export", "T", "O"}, OutOf<ImageExportOptions>()},
        {{"image", "export", "T", "O", "--level", "4", "--overwrite", "--of", "TGA"},
         OutOf<ImageExportOptions>([](ImageExportOptions& o) {
             o.level = 4;
             o.overwrite = true;
             o.format = "TGA";
         })},
        {{"image", "export", "T", "O", "--output-format", "bmp"},
         OutOf<ImageExportOptions>([](ImageExportOptions& o) { o.format = "bmp"; })},
        {{"image", "export", "T", "O", "--z-range", "0", "1"}, {}, "--z-range is no option of \"image export\""},

        // image import: each level once, in the order given; no --overwrite.
        {{"image", "import", "I", "T", "--level", "2", "--level", "0", "--level", "2", "--nearest", "--flip"},
         Into<ImageImportOptions>("I",
                                  [](ImageImportOptions& o) {
                                      o.levels = {2, 0};
                                      o.nearest = true;
                                      o.flip = true;
                                  })},
        {{"image", "import", "I", "T", "--with-palette", "--allow-network"},
         Into<ImageImportOptions>("I",
                                  [](ImageImportOptions& o) {
                                      o.withPalette = true;
                                      o.allowNetwork = true;
                                  })},
        {{"image", "import", "I", "T", "--overwrite"}, {}, "--overwrite is no option of \"image import\""},
        {{"image", "import", "I", "T", "--of", "PNG"}, {}, "--of is no option of \"image import\""},

        // fartiles export: PNG or DDS in any case, by any of the three names.
        {{"fartiles", "export", "T", "O"}, OutOf<FartilesExportOptions>()},
        {{"fartiles", "export", "T", "O", "--of", "DDS"},
         OutOf<FartilesExportOptions>( [](FartilesExportOptions& o) { o.format = FartilesFormat::kDds; })},
        {{"fartiles", "export", "T", "O", "--format", "dds", "--level", "4", "--overwrite"},
         OutOf<FartilesExportOptions>(
                                     [](FartilesExportOptions& o) {
                                         o.format = FartilesFormat::kDds;
                                         o.levels = {4};
                                         o.overwrite = true;
                                     })},
        {{"fartiles", "export", "T", "O", "--output-format", "Png"}, OutOf<FartilesExportOptions>()},
        {{"fartiles", "export", "T", "O", "--format", "tif"}, {}, "--format: the far tiles are written as PNG or DDS"},
        {{"fartiles", "export", "T", "O", "--level", "2"}, {}, "--level: the far tiles are levels 3, 4 and 5"},
        {{"fartiles", "export", "T", "O", "--level", "3", "--level", "4"}, {},
         "--level is given once to \"fartiles export\""},
        {{"fartiles", "export", "T", "O", "--units", "m"}, {}, "--units is no option of \"fartiles export\""},

        // No command, or help of one.
        {{"--version"}, std::monostate{}},
        {{"--help"}, std::monostate{}},
        {{"image", "export", "--help", "--bogus"}, {}, "unknown option --bogus"},
        {{"image", "export", "--help"}, ImageExportOptions{}},
        {{}, {}, "no command given (try \"landport --help\")"},
        {{"tiles", "export"}, {}, "\"tiles\" is no command (try \"landport --help\")"},
    };
}

TEST(LandportCommandLine, EachCommandParsesIntoItsOwnOptionsOrSaysWhatIsWrong) {
    for (const ParseCase& c : Cases()) {
        std::string argv;
        for (const std::string& argument : c.arguments) argv += " " + argument;
        SCOPED_TRACE("landport" + argv);
        CommandLine parsed;
        std::string error;
        const bool ok = ParseLandportArguments(c.arguments, parsed, error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ok, c.error.empty());
        if (!ok) continue;
        EXPECT_EQ(parsed.command.index(), c.expected.index());
        EXPECT_TRUE(parsed.command == c.expected);
    }
}

TEST(LandportCommandLine, CommonOptionsGoWithAnyCommand) {
    CommandLine parsed;
    std::string error;
    ASSERT_TRUE(ParseLandportArguments({"-q", "fartiles", "export", "T", "O"}, parsed, error)) << error;
    EXPECT_TRUE(parsed.common.quiet);
    EXPECT_FALSE(parsed.common.help);
    EXPECT_EQ(SubcommandOf(parsed.command), Subcommand::kFartilesExport);

    ASSERT_TRUE(ParseLandportArguments({"elevation", "vrt", "--help"}, parsed, error)) << error;
    EXPECT_TRUE(parsed.common.help);
    EXPECT_EQ(SubcommandOf(parsed.command), Subcommand::kElevationVrt);
    EXPECT_NE(HelpText(SubcommandOf(parsed.command)).find("--overwrite"), std::string::npos);

    ASSERT_TRUE(ParseLandportArguments({"--version"}, parsed, error)) << error;
    EXPECT_TRUE(parsed.common.version);
    EXPECT_EQ(SubcommandOf(parsed.command), Subcommand::kNone);
}

}  // namespace
}  // namespace kestrel::landport
