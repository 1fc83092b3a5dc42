#include "landtweak/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "landtweak/landtweak_main.h"
#include "support/test_platform.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landtweak {
namespace {

using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

// Letters after a dash add up, in one argument or several, in either case and in any order, so all
// three spellings must give the same command set. The second check makes sure that no other
// command slips in.
TEST(LandtweakArguments, SwitchesAreReadByTheirFirstCharacter) {
    const RunOptions a = ParseArguments({"-etr"});
    const RunOptions b = ParseArguments({"-e", "-t", "-r"});
    const RunOptions c = ParseArguments({"-ERT"});
    EXPECT_EQ(a.commands, b.commands);
    EXPECT_EQ(a.commands, c.commands);
    EXPECT_TRUE(a.Has(Command::kElevation) && a.Has(Command::kTargaExport) && a.Has(Command::kImport));
    EXPECT_FALSE(a.Has(Command::kExport) || a.Has(Command::kNormals) || a.Has(Command::kMea) ||
                 a.Has(Command::kTargaImport));

    // Characters that a switch doesn't know are skipped without an error: the 9 and x of "#9x"
    // select no level, and "=Q" selects no component. "#23" therefore gives levels 2 and 3 alone,
    // and "=te" gives the first two components.
    const RunOptions options = ParseArguments({"#23", "#9x", "=te", "=Q", "-xyz", "&ignored", "?"});
    EXPECT_EQ((std::array<bool, 6>{false, false, true, true, false, false}), options.lods);
    EXPECT_EQ((std::array<bool, 6>{true, true, false, false, false, false}), options.components);
    EXPECT_TRUE(options.Has(Command::kExport));
    EXPECT_TRUE(options.help);
    // The x here is read as a component letter, not as the export command, because the leading =
    // decides how the rest of the argument is understood.
    EXPECT_FALSE(ParseArguments({"=tep12x"}).AnyCommand());
}

TEST(LandtweakArguments, FirstPathWinsAndBareSwitchesSetNothing) {
    // The bare "%" comes first on purpose. If it counted as a path, it would win over "/first
    // dir/" as the first one given. The trailing slash survives parsing and is only dropped later,
    // in the run.
    const RunOptions options =
        ParseArguments({"%", "%/first dir/", "%/second", "*out", "~in", "+elv.raw", "$image.tga", "$other.tga"});
    EXPECT_EQ("/first dir/", options.terrainDir.value());
    EXPECT_EQ("out", options.outDir.value());
    EXPECT_EQ("in", options.inDir.value());
    EXPECT_EQ("elv.raw", options.elvFile.value());
    EXPECT_EQ("image.tga", options.tgaFile.value());
    EXPECT_FALSE(ParseArguments({"-x"}).terrainDir.has_value());
}

// Each row gives the arguments, the method expected and the phi expected after ClampMaximumPhi.
// Phi is stored in 16 bits before the clamp, so large numbers wrap first: 70000 - 65536 = 4464,
// which then becomes 157. Zero and negative values become 2, while 1 stays 1, so the lower end
// isn't a plain minimum.
TEST(LandtweakArguments, ElevationMethodAndMaximumPhi) {
    struct Case {
        std::vector<std::string> arguments;
        int16_t method;
        int16_t phi;  // after the clamp of the n command
    };
    const Case cases[] = {
        {{}, 1, 52},
        {{"@2", "@5"}, 2, 52},      // @5 leaves the method as it was
        {{"@21"}, 2, 52},           // only the second character counts
        {{"@3", "@"}, 3, 52},       // a bare @ sets nothing
        {{"!0"}, 1, 2},
        {{"!-3"}, 1, 2},
        {{"!200"}, 1, 157},
        {{"!1"}, 1, 1},
        {{"!30", "!60"}, 1, 60},    // the last one wins
        {{"!60", "!"}, 1, 60},      // a bare ! sets nothing
        {{"!  +45abc"}, 1, 45},     // atoi: blanks, sign, digits
        {{"!x"}, 1, 2},             // no digits reads as 0
        {{"!65588"}, 1, 52},        // 65588 wraps to 52
        {{"!70000"}, 1, 157},       // wraps to 4464, then clamped
        {{"!-65535"}, 1, 1},        // wraps to 1
        {{"!1234567890"}, 1, 2},    // nine characters, 123456789, wrap to -13035
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.arguments));
        const RunOptions options = ParseArguments(test.arguments);
        EXPECT_EQ(test.method, options.elevationMethod);
        // The clamp is applied here because parsing keeps the wrapped number as it is. Comparing
        // options.maximumPhi directly would fail for rows such as "!200".
        EXPECT_EQ(test.phi, ClampMaximumPhi(options.maximumPhi));
    }
}

// POSIX keeps 8 bits of an exit status, so large numbers become one
// non-zero value there; Windows keeps all 32.
TEST(LandtweakArguments, ExitStatusKeepsLargeErrorNumbersNonZero) {
    // 256, 0x2000 and 0x10000 all have a low byte of 0, so cutting them to 8 bits would turn a
    // failure into status 0. They must give 255 instead, while 0 to 255 pass unchanged.
    const struct {
        int32_t number;
        int posix;
        int windows;
    } rows[] = {{0, 0, 0},         {1, 1, 1},           {96, 96, 96},          {255, 255, 255},
                {256, 255, 256},   {0x2000, 255, 0x2000}, {0x10000, 255, 0x10000}};
    for (const auto& row : rows) {
        EXPECT_EQ(ExitStatusForErrorNumber(row.number), kestrel::testing::kExitStatusIsTheErrorNumber ? row.windows : row.posix)
            << row.number;
    }
}

// Runs landtweak with the arguments, capturing its output.
struct ToolRun {
    int status;
    // The records keep the order of printing, so tests can compare sequences. The joined text
    // serves the searches for words that must not appear anywhere.
    std::vector<ConsoleRecord> records;
    std::string text;
};

ToolRun RunWith(const std::vector<std::string>& arguments) {
    // The capture has to exist before the run starts, or the first lines would be lost. The result
    // holds its own records and text, so it stays valid after the capture is gone.
    ConsoleCapture capture;
    const int status = RunLandtweak(arguments);
    return {status, capture.Records(), capture.Text()};
}

// Matches one whole record, attribute included. A part of a message doesn't count, so callers must
// give the line breaks exactly, including a leading one.
bool Printed(const ToolRun& run, int attribute, const std::string& text) {
    for (const auto& record : run.records) {
        if (record.attribute == attribute && record.text == text) return true;
    }
    return false;
}

// GoogleTest builds a new fixture object for each test, so files removed by one test are back for
// the next. If the theater can't be generated, the fatal check in SetUp keeps the test body from
// running.
class LandtweakRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, GenerateSampleTheater(theater_.Path(), {8, 11})); }
    // Gives the folder as a complete TERRAINDIR argument, with its % switch in front. Messages are
    // compared with theater_.Path(), which has no switch.
    std::string Terrain() const { return "%" + theater_.Path(); }
    TempFolder theater_;
};

// An empty command line is not an error: it shows the introduction and leaves with 0. Arguments
// without a command are handled differently, with an error and status 1.
TEST(LandtweakEntry, NoArgumentsPrintsTheStartUpText) {
    const ToolRun run = RunWith({});
    const std::vector<ConsoleRecord> expected = {
        {15, "\nLandtweak v0.1.0b by Maelor.\n"},
        {15, "Performs various functions to Kestrel 4 terrain files.\n"},
        {15, "Type \"Landtweak.exe ?\" for more info.\n\n"},
        {14, "Press any key to exit...\n"},
    };
    EXPECT_EQ(expected, run.records);
    EXPECT_EQ(0, run.status);
}

TEST(LandtweakEntry, HelpWinsOverEverythingElse) {
    // Both orders are tried so that a command given before the question mark can't start the run.
    // The absent "TERRAINDIR:" and "Finished working" lines show that it stopped at the help text.
    for (const auto& arguments : {std::vector<std::string>{"?", "-x"}, std::vector<std::string>{"-x", "?"}}) {
        const ToolRun run = RunWith(arguments);
        EXPECT_EQ(0, run.status);
        EXPECT_NE(std::string::npos, run.text.find("Usage:\n"));
        EXPECT_EQ(std::string::npos, run.text.find("TERRAINDIR:"));
        EXPECT_EQ(std::string::npos, run.text.find("Finished working"));
    }
}

// A missing command is a command-line error like the others, so it no longer
// leaves with status 0 (which scripts would read as success).
TEST(LandtweakEntry, NoCommandIsACommandLineError) {
    // Components and a level are chosen, but neither switch sets a command. The whole record list
    // is compared, so the two introduction lines that follow the title on an empty command line
    // must not appear here.
    const ToolRun run = RunWith({"=te", "#2"});
    const std::vector<ConsoleRecord> expected = {
        {15, "\nLandtweak v0.1.0b by Maelor.\n"},
        {12, "ERROR: No command was specified.\n"},
        {14, "Type \"Landtweak.exe ?\" for help.\n\n"},
        {14, "Press any key to exit...\n"},
    };
    EXPECT_EQ(expected, run.records);
    EXPECT_EQ(1, run.status);
}

TEST(LandtweakEntry, ErrorsBeforeTheRunExitWithOne) {
    TempFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // With its slash this path has 261 characters and is too long by itself. The later path of 250
    // letters has 251 and passes that check, but a separator and "Theater.L0" bring it to 262, so
    // it fails with the other message.
    const std::string longName(260, 'a');
    const Case cases[] = {
        {{"-e", "%" + folder.Path()}, "ERROR: ELV_FILE was not specified or couldn't be found.\n"},
        {{"-e", "%" + folder.Path(), "+" + folder.File("none.raw")}, "ERROR: ELV_FILE was not specified or couldn't be found.\n"},
        {{"-i", "%" + folder.Path()}, "ERROR: TGA_FILE was not specified or couldn't be found.\n"},
        {{"-x", "%/" + longName}, "ERROR: The TERRAINDIR given is longer than 259 characters.\n"},
        {{"-x", "%/" + std::string(250, 'b')},
         "ERROR: The file names formed from TERRAINDIR would be longer than 259 characters.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        const ToolRun run = RunWith(test.arguments);
        EXPECT_EQ(kExitBeforeRun, run.status);
        EXPECT_TRUE(Printed(run, 12, test.message));
        // The size is checked first because size() is unsigned: with fewer than two records,
        // size() - 2 would wrap to a huge index.
        ASSERT_GE(run.records.size(), 2u);
        EXPECT_EQ((ConsoleRecord{14, "Type \"Landtweak.exe ?\" for help.\n\n"}), run.records[run.records.size() - 2]);
        EXPECT_EQ((ConsoleRecord{14, "Press any key to exit...\n"}), run.records.back());
    }
}

// A named input that is there but is no file is refused as what it is,
// before the run and without opening it (a pipe would make the run wait);
// "couldn't be found" is kept for names that are really missing.
TEST(LandtweakEntry, InputThatIsNotAFileIsRefusedAsWhatItIs) {
    TempFolder folder;
    const struct {
        testing::NotAFile kind;
        const char* what;
    } standIns[] = {{testing::NotAFile::kFolder, "a folder"},
                    {testing::NotAFile::kPipe, "a named pipe"},
                    {testing::NotAFile::kDevice, "a device"}};
    const struct {
        const char* command;
        const char* switchCharacter;
        const char* name;
    } inputs[] = {{"-e", "+", "ELV_FILE"}, {"-i", "$", "TGA_FILE"}};
    for (const auto& standIn : standIns) {
        // A named pipe of the POSIX kind cannot be made on Windows; there it
        // lives in the pipe namespace instead.
        const std::string path = testing::PutNotAFile(folder.File(testing::NotAFileName(standIn.kind)), standIn.kind);
        ASSERT_FALSE(path.empty()) << standIn.what;
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(input.name) + " " + standIn.what);
            const ToolRun run = RunWith({input.command, "%" + folder.Path(), input.switchCharacter + path});
            EXPECT_EQ(kExitBeforeRun, run.status);
            EXPECT_TRUE(Printed(run, 12, std::string("ERROR: ") + input.name + " \"" + path + "\" is " + standIn.what +
                                             ", not a regular file.\n"));
            EXPECT_EQ(std::string::npos, run.text.find("couldn't be found"));
            // The search of the current folder is meant for missing names. Something that exists
            // under the name given must stop the command before that search begins.
            EXPECT_EQ(std::string::npos, run.text.find("Checking current folder"));
            ASSERT_GE(run.records.size(), 2u);
            EXPECT_EQ((ConsoleRecord{14, "Type \"Landtweak.exe ?\" for help.\n\n"}), run.records[run.records.size() - 2]);
        }
    }
}

TEST(LandtweakEntry, ElevationFileIsLookedForInTheCurrentFolder) {
    TempFolder folder;
    TempFolder work;
    WriteBytes(work.File("heights.raw"), {0, 0, 0, 0});
    // The current folder belongs to the whole process, so it is saved here and restored right
    // after the three runs. No fatal check stands in between, since leaving early would skip the
    // restore and affect later tests.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(work.Path());
    // Found where it was named: no search.
    const ToolRun direct = RunWith({"-e", "%" + folder.Path(), "+heights.raw"});
    // Not where it was named, but the current folder followed by the name
    // as typed is a file.
    const ToolRun searched = RunWith({"-e", "%" + folder.Path(), "+/heights.raw"});
    // This name exists neither where it points nor in the work folder, so the search runs and
    // fails, and the usual error follows.
    const ToolRun missing = RunWith({"-e", "%" + folder.Path(), "+/elsewhere.raw"});
    std::filesystem::current_path(saved);

    EXPECT_TRUE(Printed(direct, 10, "ELV_FILE: \"heights.raw\"\n"));
    EXPECT_EQ(std::string::npos, direct.text.find("Checking current folder"));

    const std::vector<ConsoleRecord> expected = {
        {14, "The ELV_FILE specified could not be found. Checking current folder.\n"},
        {10, "Found it in current folder.\n"},
        {10, "ELV_FILE: \"" + JoinPath(work.Path(), "/heights.raw") + "\"\n"},
    };
    // Looks for the three records next to each other and in this order. Printed would accept them
    // scattered through the output.
    const auto at = std::search(searched.records.begin(), searched.records.end(), expected.begin(), expected.end());
    EXPECT_NE(searched.records.end(), at);
    // Only shows that the run got past the argument checks. The terrain folder is empty, so the
    // final status is not what this test is about.
    EXPECT_NE(kExitBeforeRun, searched.status);

    EXPECT_TRUE(Printed(missing, 14, "No luck finding it...\n"));
    EXPECT_TRUE(Printed(missing, 12, "ERROR: ELV_FILE was not specified or couldn't be found.\n"));
    EXPECT_EQ(kExitBeforeRun, missing.status);
}

TEST_F(LandtweakRun, ExportAloneLoadsEveryLevelAndSavesNone) {
    // The time is taken before the run and compared afterwards, which catches a rewrite of the
    // level file even if no saving message was printed.
    const auto before = std::filesystem::last_write_time(theater_.File("Theater.L0"));
    TempFolder out;
    // The extra slash after the folder must be gone from the TERRAINDIR line checked below.
    // Without a # switch, all six levels are selected.
    const ToolRun run = RunWith({"-x", Terrain() + "/", "*" + out.Path()});
    EXPECT_EQ(0, run.status);
    EXPECT_TRUE(Printed(run, 10, "TERRAINDIR: \"" + theater_.Path() + "\"\n"));
    EXPECT_TRUE(Printed(run, 10, "OUT_DIR: \"" + out.Path() + "\"\n"));
    // The width halves with each level: 512 for L0, 256 for L1, down to 512 >> 5 = 16 for L5.
    for (int lod = 0; lod < 6; ++lod) {
        EXPECT_TRUE(Printed(run, 15, "*Reading L" + std::to_string(lod) + " file...\n"));
        EXPECT_TRUE(Printed(run, 15, "*Processing  L" + std::to_string(lod) + " file (MapWidth:" +
                                         std::to_string(512 >> lod) + ")\n"));
    }
    for (int lod = 0; lod < 6; ++lod) EXPECT_FALSE(Printed(run, 15, "*Saving L" + std::to_string(lod) + " file...\n"));
    EXPECT_EQ(before, std::filesystem::last_write_time(theater_.File("Theater.L0")));
    EXPECT_TRUE(Printed(run, 10, "\nFinished working...\n"));
    ASSERT_GE(run.records.size(), 2u);
    EXPECT_EQ((ConsoleRecord{7, "\n"}), run.records[run.records.size() - 2]);
    // After a run the closing prompt has attribute 15, where the start-up text and the errors use
    // 14.
    EXPECT_EQ((ConsoleRecord{15, "Press any key to exit...\n"}), run.records.back());
}

TEST_F(LandtweakRun, MeaAloneSelectsLevelZeroOnly) {
    // With -m as the only command, the levels chosen by #12 are set aside and L0 is read in their
    // place.
    const ToolRun alone = RunWith({"-m", "#12", Terrain()});
    EXPECT_TRUE(Printed(alone, 15, "*Reading L0 file...\n"));
    EXPECT_FALSE(Printed(alone, 15, "*Reading L1 file...\n"));
    EXPECT_FALSE(Printed(alone, 15, "*Reading L2 file...\n"));

    // Adding the n command makes the level choice count again, so L1 and L2 are read and L0 is
    // not.
    const ToolRun withNormals = RunWith({"-mn", "#12", Terrain()});
    EXPECT_FALSE(Printed(withNormals, 15, "*Reading L0 file...\n"));
    EXPECT_TRUE(Printed(withNormals, 15, "*Reading L1 file...\n"));
    EXPECT_TRUE(Printed(withNormals, 15, "*Reading L2 file...\n"));
}

TEST_F(LandtweakRun, MissingLevelFilesExcludeTheirLevels) {
    // A level needs both its L and its O file. Removing one of each kind drops L5 and L3, while L4
    // is still read and the run still ends with 0. The messages spell the O file with a small o,
    // and the comparison is exact.
    std::filesystem::remove(theater_.File("Theater.L5"));
    std::filesystem::remove(theater_.File("Theater.O3"));
    TempFolder out;
    const ToolRun run = RunWith({"-x", Terrain(), "*" + out.Path()});
    EXPECT_TRUE(Printed(run, 14, "File Theater.L5 wasn't found. This LOD will be excluded."));
    EXPECT_TRUE(Printed(run, 14, "File Theater.o3 wasn't found. This LOD will be excluded."));
    EXPECT_TRUE(Printed(run, 15, "*Reading L4 file...\n"));
    EXPECT_FALSE(Printed(run, 15, "*Reading L3 file...\n"));
    EXPECT_FALSE(Printed(run, 15, "*Reading L5 file...\n"));
    EXPECT_EQ(0, run.status);
}

// Which of a level's pair is there decides its line: no level file (with
// or without its offset file) gives the Theater.L line, a level file alone
// the Theater.o line, and either way the level is left out at no cost.  A
// pair that is there but is no level is not missing: the run reads it and
// refuses it, which costs 256.
TEST_F(LandtweakRun, EachLevelsPairDecidesWhetherItIsLeftOut) {
    struct Case {
        const char* name;
        bool removeLevel;
        bool removeOffset;
        bool shortOffset;  // the offset file one entry short of a level's size
        bool levelAsFolder;
        const char* line;  // the line for level 1, or nullptr
        int errorNumber;
    };
    const Case cases[] = {
        {"neither file", true, true, false, false, "File Theater.L1 wasn't found. This LOD will be excluded.", 0},
        {"only the offset file", true, false, false, false, "File Theater.L1 wasn't found. This LOD will be excluded.",
         0},
        {"only the level file", false, true, false, false, "File Theater.o1 wasn't found. This LOD will be excluded.",
         0},
        {"an offset file of no level's size", false, false, true, false, nullptr, 0x100},
        {"a folder for the level file", false, false, false, true, nullptr, 0x100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder theater;
        ASSERT_EQ(0, GenerateSampleTheater(theater.Path(), {8, 11}));
        const std::string level = theater.File("Theater.L1");
        const std::string offset = theater.File("Theater.O1");
        if (c.removeLevel || c.levelAsFolder) std::filesystem::remove(kestrel::testing::FsPath(level));
        if (c.levelAsFolder) std::filesystem::create_directory(kestrel::testing::FsPath(level));
        if (c.removeOffset) std::filesystem::remove(kestrel::testing::FsPath(offset));
        if (c.shortOffset) {
            std::vector<uint8_t> bytes = kestrel::testing::ReadBytes(offset);
            bytes.resize(bytes.size() - 4);
            WriteBytes(offset, bytes);
        }
        TempFolder out;
        const ToolRun run = RunWith({"-x", "%" + theater.Path(), "*" + out.Path(), "#12"});
        EXPECT_EQ(c.line != nullptr, run.text.find("wasn't found") != std::string::npos) << run.text;
        if (c.line) {
            EXPECT_TRUE(Printed(run, 14, c.line)) << run.text;
        }
        EXPECT_EQ(c.line == nullptr, Printed(run, 15, "*Reading L1 file...\n")) << run.text;
        EXPECT_TRUE(Printed(run, 15, "*Reading L2 file...\n"));
        EXPECT_EQ(ExitStatusForErrorNumber(c.errorNumber), run.status) << run.text;
    }
}

// A run that finds none of the levels it was asked for has failed (0x0100),
// its lines for the missing levels unchanged.  Given a theater's folder,
// which holds the terrain folder (in any case), a second line names that.
TEST(LandtweakEntry, RunThatFindsNoLevelFails) {
    struct Case {
        const char* name;
        std::string theaterAt;  // "" none, "." the folder given, else a folder in it
        int segments;
        std::vector<std::string> arguments;  // beside TERRAINDIR and OUT_DIR
        std::vector<int> missing;            // the levels reported missing
        bool hint;
    };
    const std::vector<int> all = {0, 1, 2, 3, 4, 5};
    const Case cases[] = {
        {"empty folder", "", 8, {"-x"}, all, false},
        {"a theater's folder", "terrain", 8, {"-x"}, all, true},
        {"a theater's folder, its terrain folder in capitals", "TERRAIN", 8, {"-xn"}, all, true},
        {"a level the theater lacks", ".", 4, {"-x", "#5"}, {5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder out;
        if (!c.theaterAt.empty()) {
            const std::string theater = c.theaterAt == "." ? folder.Path() : folder.File(c.theaterAt);
            std::filesystem::create_directories(kestrel::testing::FsPath(theater));
            ASSERT_EQ(0, GenerateSampleTheater(theater, {c.segments, 11}));
        }
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("%" + folder.Path());
        arguments.push_back("*" + out.Path());
        const ToolRun run = RunWith(arguments);
        for (const int lod : c.missing) {
            EXPECT_TRUE(Printed(run, 14, "File Theater.L" + std::to_string(lod) + " wasn't found. This LOD will be excluded."));
        }
        EXPECT_EQ(std::string::npos, run.text.find("*Reading"));
        // Where names are found without regard to case by the system, the
        // folder keeps the spelling the tool asked for.
        const std::string terrain = folder.File(platform::kNamesAreCaseSensitive ? c.theaterAt : "terrain");
        EXPECT_EQ(c.hint, Printed(run, 12, "\nNo LOD was found in TERRAINDIR. The terrain folder seems to be \"" +
                                               terrain + "\"."))
            << run.text;
        EXPECT_EQ(c.hint, run.text.find("No LOD was found") != std::string::npos);
        EXPECT_TRUE(Printed(run, 14, "\nFinished working with errors...\n"));
        EXPECT_TRUE(Printed(run, 14, "Error number:0x0100\n"));
        EXPECT_EQ(ExitStatusForErrorNumber(0x100), run.status);
    }
}

TEST_F(LandtweakRun, ImageCommandsNeedTheMapFile) {
    std::filesystem::remove(theater_.File("Theater.map"));
    TempFolder out;
    const ToolRun run = RunWith({"-t", Terrain(), "*" + out.Path(), "#5"});
    EXPECT_TRUE(Printed(run, 12, "File Theater.map wasn't found. Cannot perform TARGA related tasks."));
    // A missing map file stops the image work only; the level is still read.
    EXPECT_TRUE(Printed(run, 15, "*Reading L5 file...\n"));
    // The image command was asked for and not done: no success.
    EXPECT_TRUE(Printed(run, 14, "Error number:0x0100\n"));
    // The printed number is 0x100, but the status depends on the platform: 256 where 32 bits are
    // kept, 255 where only 8 are. Going through the function keeps the test right on both.
    EXPECT_EQ(ExitStatusForErrorNumber(0x100), run.status);
}

TEST_F(LandtweakRun, DefaultFoldersAreTheCurrentFolder) {
    const std::filesystem::path saved = std::filesystem::current_path();
    TempFolder work;
    std::filesystem::current_path(work.Path());
    // Export needs OUT_DIR and import needs IN_DIR, so giving both commands brings out both
    // messages. The current folder is a temporary one at this point, so exported files land there
    // and not in the folder the tests were started from.
    const ToolRun run = RunWith({"-xr", Terrain(), "#5", "=p"});
    std::filesystem::current_path(saved);
    EXPECT_TRUE(Printed(run, 14, "IN_DIR was not specified. Using current folder for IN_DIR.\n"));
    EXPECT_TRUE(Printed(run, 14, "OUT_DIR was not specified. Using current folder for OUT_DIR.\n"));
}

}  // namespace
}  // namespace kestrel::landtweak
