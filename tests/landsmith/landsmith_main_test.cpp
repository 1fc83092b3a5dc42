#include "landsmith/landsmith_main.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "child_run.h"
#include "console/console.h"
#include "landsmith/command_line.h"
#include "landsmith/error_numbers.h"
#include "support/test_platform.h"
#include "support/test_support.h"
#include "tools/texture_generator.h"
#include "support/console_capture.h"

namespace kestrel::landsmith {
namespace {

using kestrel::testing::ChildResult;
using kestrel::testing::kNotAFileKinds;
using kestrel::testing::NotAFile;
using kestrel::testing::NotAFileName;
using kestrel::testing::PutNotAFile;
using kestrel::testing::ReadBytes;
using kestrel::testing::RunInChild;
using kestrel::testing::TempFolder;

// Expected as record 0 even when a run only shows help or is refused, so the record indexes in the
// tests below start counting after it.
const ConsoleRecord kBanner{15, "\nLandsmith v0.1.0b by Maelor.\n"};

// A complete build command: without a "c" word the six switches select a build, and each of them
// is required. The order matters to callers, since one test overwrites element 0, the terrain
// path, and another inserts at index 2.
std::vector<std::string> BuildArguments() {
    return {"-terr", "+elv.raw", "%tiles.t2", "*day.ft", "/night.ft", "$pal.tga"};
}

// The path switches and "@" keep their first occurrence, while "!" and "w" keep their last: "!10"
// then "!20" gives 20, but "@3" then "@7" gives 3. The closing bare "-" changes nothing because
// "-a" came first.
TEST(LandsmithCommandLine, SwitchesFirstOrLastOccurrence) {
    const LandsmithOptions options =
        ParseArguments({"-a", "-b", "+e1", "+e2", "%t1", "%t2", "*d1", "*d2", "/n1", "/n2", "$g1", "$g2", "!10",
                        "!20", "@3", "@7", "w64", "w16", "-"});
    EXPECT_EQ(options.folder, "a");
    EXPECT_EQ(options.secondFile, "e1");
    EXPECT_EQ(options.tileOffsetFile, "t1");
    EXPECT_EQ(options.dayFile, "d1");
    EXPECT_EQ(options.nightFile, "n1");
    EXPECT_EQ(options.tgaFile, "g1");
    EXPECT_EQ(options.maximumNormalAngle, 20);
    EXPECT_EQ(options.elevationMethod, 3);
    EXPECT_EQ(options.farTileSize, 16);
    EXPECT_EQ(ParseArguments({"-"}).folder, "");  // present, empty
    EXPECT_EQ(ParseArguments({"@2x", "@9"}).elevationMethod, 2);
    EXPECT_EQ(ParseArguments({}).maximumNormalAngle, 52);
    EXPECT_EQ(ParseArguments({}).farTileSize, 32);
}

TEST(LandsmithCommandLine, ModeWordsAndNumbers) {
    // The mode word matches in either case but only as a whole word, "test" is case-sensitive, and
    // for help the leading "?" is enough.
    EXPECT_TRUE(ParseArguments({"c"}).modeC);
    EXPECT_TRUE(ParseArguments({"C"}).modeC);
    EXPECT_FALSE(ParseArguments({"cc"}).modeC);
    EXPECT_TRUE(ParseArguments({"test"}).writeTestTiles);
    EXPECT_FALSE(ParseArguments({"Test"}).writeTestTiles);
    EXPECT_TRUE(ParseArguments({"?junk"}).help);

    struct Case {
        const char* text;
        int16_t value;
    };
    // Parsing stops at the first character that is not part of a number, and text without leading
    // digits gives 0. Larger values wrap to 16 bits: 65537 - 65536 = 1 and 40000 - 65536 = -25536.
    for (const Case& c : {Case{"12ab", 12}, Case{"-5", -5}, Case{"", 0}, Case{"x1", 0}, Case{"65537", 1},
                          Case{"+40000", -25536}}) {
        EXPECT_EQ(ParseShortNumber(c.text), c.value) << c.text;
    }
    // The lower end is not a plain clamp: zero and negative values become 2, yet 1 is passed
    // through unchanged. At the upper end 200 is cut to 157.
    for (const Case& c : {Case{"0", 2}, Case{"-5", 2}, Case{"200", 157}, Case{"1", 1}, Case{"157", 157}}) {
        EXPECT_EQ(ClampMaximumPhi(ParseShortNumber(c.text)), c.value) << c.text;
    }
}

TEST(LandsmithMain, NoArgumentsPrintsTheShortHelp) {
    ConsoleCapture capture;
    // An empty command line counts as a request for help and returns 0, unlike an incomplete one,
    // which returns kExitBeforeRun.
    EXPECT_EQ(RunLandsmith({}), 0);
    EXPECT_EQ(capture.Records(), (std::vector<ConsoleRecord>{kBanner,
                                                             {15, "Rebuilds all Kestrel 4 terrain files.\n"},
                                                             {15, "Type \"Landsmith.exe ?\" for more info.\n\n"},
                                                             {14, "Press any key to exit...\n"}}));
}

TEST(LandsmithMain, HelpAnywherePrintsOnlyTheUsage) {
    std::vector<std::string> arguments = BuildArguments();
    arguments.insert(arguments.begin() + 2, "?");
    ConsoleCapture capture;
    EXPECT_EQ(RunLandsmith(arguments), 0);
    const auto& records = capture.Records();
    ASSERT_EQ(records.size(), 26u);
    EXPECT_EQ(records[0], kBanner);
    EXPECT_EQ(records[1], (ConsoleRecord{15, "Usage:\n"}));
    EXPECT_EQ(records[3], (ConsoleRecord{14, "Landsmith.exe -[TERRDATA_PATH] +[ELV_FILE] %[TILEOFF_FILE] *[IN_FT] \n"}));
    EXPECT_EQ(records[5], (ConsoleRecord{11, "Landsmith.exe c -[DDS_FOLDER] +[TEXBIN_FILE] *[OUT_FT] /[OUT_NFT]\n\n"}));
    // The night files' switch takes the first slash of a POSIX path.
    EXPECT_EQ(records[22], (ConsoleRecord{14, "A path after the switch / loses its first slash: an absolute POSIX path is\n"}));
    EXPECT_EQ(records[23], (ConsoleRecord{14, "written //tmp/x ([IN_NFT], [OUT_NFT]).\n\n"}));
    EXPECT_EQ(records.back(), (ConsoleRecord{15, "Press any key to exit..."}));
}

// Exit status 1, where it used to be 0: a command line that cannot run is a
// failure like any other, and a script must be able to see it.
TEST(LandsmithMain, EachMissingSwitchIsNotEnoughArgumentsAndExitsWith1) {
    for (const std::vector<std::string>& complete :
         {BuildArguments(), std::vector<std::string>{"c", "-dds", "+texture.bin", "*day.ft", "/night.ft"}}) {
        // The word "c" itself is never dropped, since without it the same switches would be read
        // as an incomplete build command. That leaves six build cases and four for mode c.
        const size_t first = complete[0] == "c" ? 1 : 0;
        for (size_t drop = first; drop < complete.size(); ++drop) {
            std::vector<std::string> arguments = complete;
            arguments.erase(arguments.begin() + static_cast<ptrdiff_t>(drop));
            // A new capture for each case, so that the records of the previous run are not
            // compared again.
            ConsoleCapture capture;
            EXPECT_EQ(RunLandsmith(arguments), kExitBeforeRun) << complete[drop];
            EXPECT_EQ(capture.Records(), (std::vector<ConsoleRecord>{kBanner,
                                                                     {12, "ERROR: Not enough arguments.\n"},
                                                                     {14, "Type \"Landsmith.exe ?\" for help.\n\n"},
                                                                     {14, "Press any key to exit...\n"}}))
                << complete[drop];
        }
    }
    // With a constant of 0 the comparison in the loop would also accept a run that reported
    // success.
    EXPECT_NE(kExitBeforeRun, 0);
}

TEST(LandsmithMain, BuildEchoesItsFilesAndReportsARefusedInput) {
    std::vector<std::string> arguments = BuildArguments();
    // The trailing slash is left out of the echoed path, which is expected as "terr".
    arguments[0] = "-terr/";
    ConsoleCapture capture;
    EXPECT_EQ(RunLandsmith(arguments), ExitStatusForErrorNumber(kErrorBuildInput));
    // The error number is 0x1000, whose low 8 bits are 0. Passed on unchanged, it would look like
    // success on POSIX.
    EXPECT_NE(ExitStatusForErrorNumber(kErrorBuildInput), 0);
    // The echo follows a fixed order, not that of the arguments: the offset file comes before the
    // elevation file although "+elv.raw" was given first.
    EXPECT_EQ(capture.Records(),
              (std::vector<ConsoleRecord>{
                  kBanner,
                  {10, "Terrain Path: \"terr\"\n"},
                  {10, "Offset file: \"tiles.t2\"\n"},
                  {10, "ELV_FILE: \"elv.raw\"\n"},
                  {10, "TGA_FILE: \"pal.tga\"\n"},
                  {10, "Fartiles Master File: \"day.ft\"\n"},
                  {10, "Night Fartiles Master File: \"night.ft\"\n"},
                  {12, "*ERROR: Could not open the tile-offset file \"tiles.t2\".\n"},
                  {14, "\nFinished working with errors...\n"},
                  {14, "Error number:0x1000\n"},
                  {7, "\n"},
                  {15, "Press any key to exit...\n"}}));
}

TEST(LandsmithMain, ModeCRunsWithItsFourSwitchesAndIgnoresTheOthers) {
    TempFolder folder;
    SampleTextureOptions options;
    options.tilesPerSet = {3};
    options.textureSize = 32;
    ASSERT_EQ(GenerateSampleTextures(folder.Path(), options), 0);
    ConsoleCapture capture;
    // The mode word may stand after other switches, and "%x", "$y", "@2" and "!9" must not disturb
    // the run. The slash added to the folder is missing again from the echoed name.
    EXPECT_EQ(RunLandsmith({"%x", "C", "-" + folder.Path() + "/", "+" + folder.File("texture.bin"), "$y", "@2", "!9",
                            "*" + folder.File("d.raw"), "/" + folder.File("n.raw")}),
              0);
    const auto& records = capture.Records();
    ASSERT_GE(records.size(), 8u);
    EXPECT_EQ(records[1], (ConsoleRecord{10, "DDS Folder: \"" + folder.Path() + "\"\n"}));
    EXPECT_EQ(records[2], (ConsoleRecord{10, "Texture.bin file: \"" + folder.File("texture.bin") + "\"\n"}));
    EXPECT_EQ(records[3], (ConsoleRecord{10, "Output Fartiles Master File: \"" + folder.File("d.raw") + "\"\n"}));
    EXPECT_EQ(records[4], (ConsoleRecord{10, "Output Night Fartiles Master File: \"" + folder.File("n.raw") + "\"\n"}));
    // Counted from the end, because the number of progress records in between depends on the
    // tiles.
    EXPECT_EQ(records[records.size() - 3], (ConsoleRecord{10, "\nFinished working...\n"}));
    // Three tiles still take up a full set of 16 entries, 1024 bytes each.
    EXPECT_EQ(ReadBytes(folder.File("d.raw")).size(), 16u * 1024u);
}

TEST(LandsmithMain, MissingTextureBinEndsWithErrorNumber0x2000) {
    TempFolder folder;
    ConsoleCapture capture;
    // The new folder holds no texture.bin. The literal 0x2000 pins the number itself, not just the
    // name of a constant.
    EXPECT_EQ(RunLandsmith({"c", "-" + folder.Path(), "+" + folder.File("texture.bin"), "*" + folder.File("d"),
                            "/" + folder.File("n")}),
              ExitStatusForErrorNumber(0x2000));
    EXPECT_TRUE(capture.Contains(14, "Error number:0x2000\n"));
    EXPECT_TRUE(capture.Contains(14, "\nFinished working with errors...\n"));
}

TEST(LandsmithMain, TextureBinThatIsNotARegularFileIsReportedAsNotOpened) {
    for (const NotAFile kind : kNotAFileKinds) {
        TempFolder folder;
        // The returned path is the one to use, as it can differ from the path that was asked for.
        const std::string bin = PutNotAFile(folder.File("tex"), kind);
        ASSERT_FALSE(bin.empty());
        // Opening or reading something like a pipe can block, so the child keeps a stuck run from
        // hanging the test program; run.finished then reports it.
        const ChildResult run = RunInChild([&] {
            return RunLandsmith({"c", "-" + folder.Path(), "+" + bin, "*" + folder.File("a"), "/" + folder.File("b")});
        });
        ASSERT_TRUE(run.finished) << NotAFileName(kind) << ": " << run.Describe();
        EXPECT_EQ(run.value, ExitStatusForErrorNumber(kErrorTextureBin)) << NotAFileName(kind);
        EXPECT_TRUE(run.Contains(12, "*ERROR: Failed to open '" + bin + "'.\n")) << run.Describe();
        EXPECT_TRUE(run.Contains(14, "Error number:0x2000\n")) << run.Describe();
        EXPECT_FALSE(std::filesystem::exists(folder.File("a"))) << NotAFileName(kind);
        EXPECT_FALSE(std::filesystem::exists(folder.File("b"))) << NotAFileName(kind);
    }
}

TEST(LandsmithMain, RefusedValuesStopBeforeTheRun) {
    struct Case {
        std::vector<std::string> extra;
        // An empty message stands for the text about an overlong DDS_FOLDER, which is filled in
        // further down.
        std::string message;
    };
    const Case cases[] = {
        {{"w30"}, "ERROR: The far-tile size must be a positive multiple of 4; 30 was given.\n"},
        {{"w-8"}, "ERROR: The far-tile size must be a positive multiple of 4; -8 was given.\n"},
        {{"w"}, "ERROR: The far-tile size must be a positive multiple of 4; 0 was given.\n"},
        {{"w0000000032"}, "ERROR: The far-tile size given is longer than the tool accepts (9 characters).\n"},
        {{"-" + std::string(260, 'x')}, ""},
    };
    for (const Case& c : cases) {
        // The extra switch goes in front because the first "-" wins: placed after "-dds", the
        // folder of 260 characters would be ignored.
        std::vector<std::string> arguments = c.extra;
        for (const char* a : {"c", "-dds", "+bin", "*d", "/n"}) arguments.push_back(a);
        ConsoleCapture capture;
        EXPECT_EQ(RunLandsmith(arguments), kExitBeforeRun);
        const std::string message =
            c.message.empty() ? "ERROR: The DDS_FOLDER given is longer than the tool accepts (259 characters).\n" : c.message;
        EXPECT_TRUE(capture.Contains(12, message)) << capture.Text();
    }
}

// The command line refuses only sizes that are no positive multiple of 4:
// larger far tiles than a build makes are refused when the far tiles begin.
TEST(LandsmithCommandLine, FarTileSizeMustBeAPositiveMultipleOf4) {
    const struct {
        int32_t size;
        bool valid;
    } rows[] = {{4, true}, {32, true}, {4096, true}, {8192, true}, {0, false}, {-4, false}, {30, false}, {4098, false}};
    for (const auto& row : rows) EXPECT_EQ(IsValidFarTileSize(row.size), row.valid) << row.size;
}

// POSIX keeps 8 bits of an exit status, Windows all 32.
TEST(LandsmithMain, ExitStatusForErrorNumbers) {
    // Numbers up to 255 pass through on both platforms. On POSIX 0x0100 would be cut to 0 and read
    // as success, so whatever does not fit becomes 255.
    const struct {
        int32_t number;
        int posix;
        int windows;
    } rows[] = {{0, 0, 0},           {0x0B, 0x0B, 0x0B},     {255, 255, 255},
                {0x0100, 255, 0x0100}, {0x2000, 255, 0x2000}, {-1, 255, -1}};
    for (const auto& row : rows) {
        EXPECT_EQ(ExitStatusForErrorNumber(row.number), kestrel::testing::kExitStatusIsTheErrorNumber ? row.windows : row.posix)
            << row.number;
    }
}

}  // namespace
}  // namespace kestrel::landsmith
