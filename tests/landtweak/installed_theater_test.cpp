#include "landtweak/installed_theater.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "landtweak/landtweak_main.h"
#include "landtweak/simulator_registry.h"
#include "landtweak/theater_list.h"
#include "landtweak/wine_registry.h"
#include "support/test_platform.h"
#include "support/test_support.h"
#include "tools/installation_generator.h"
#include "support/console_capture.h"

namespace kestrel::landtweak {
namespace {

using testing::TempFolder;

using testing::ScopedVariable;

// The registry as a Wine prefix stores it is read only where there is no
// Windows registry; the Windows build's tests of the real registry run the
// program under Wine (tests/landtweak/registry_end_to_end.sh).
constexpr const char* kNoWinePrefixRegistry =
    "the Windows build reads the Windows registry, not a Wine prefix's system.reg; registry_end_to_end covers it";

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(TheaterList, TrimBlanksRemovesBlanksAndTabsAtBothEndsOnly) {
    // The last pair shows that a newline is not a blank: "a\n" comes back unchanged. The loop
    // below copies each pair, because TrimBlanks edits its argument in place and the table is
    // const.
    const std::pair<std::string, std::string> cases[] = {
        {"  a b \t", "a b"}, {"\t\t", ""}, {"", ""}, {"x", "x"}, {" \tterrdata\\alpine  ", "terrdata\\alpine"}, {"a\n", "a\n"},
    };
    for (auto [text, expected] : cases) {
        TrimBlanks(text);
        EXPECT_EQ(text, expected);
    }
}

TEST(TheaterList, DefinitionFileKeysAndValues) {
    TempFolder folder;
    // Each odd line tests one rule. A repeated key overwrites the earlier value, so bitmap ends as
    // art\second.bmp and name as Alpine. Keys are case-sensitive: if "TerrainDir other/place"
    // counted, it would replace terraindir in the same way. Folder and bitmap values get
    // backslashes, while desc keeps the slash in "A/B". Trailing blanks and the CR after
    // campaigndir are dropped, and "42abc" is read as the number 42.
    WriteText(folder.File("terrdata/alpine.tdf"),
              "# comment\n"
              "; another comment\n"
              "\n"
              "   \t  \n"
              " name Alpine Valley\n"
              "desc A/B test theater  \n"
              "terraindir     terrdata/alpine   \n"
              "TerrainDir other/place\n"
              "campaigndir\tterrdata/alpine/campaign\r\n"
              "bitmap first.bmp\n"
              "bitmap art/second.bmp\n"
              "artdir a/b\nmoviedir m/v\nuisounddir u/s\nobjectdir o/d\n3ddatadir 3/d\nmisctexdir x/t\nsounddir s/d\n"
              "mintacan   42abc\n"
              "unknown key value\n"
              "name\n"
              "name Alpine\n");
    TheaterTable table;
    ASSERT_TRUE(ReadTheaterDefinition(folder.Path(), "terrdata/alpine.tdf", table));
    ASSERT_EQ(table.size(), 1u);
    TheaterRecord expected;
    expected.name = "Alpine";
    expected.desc = "A/B test theater";
    expected.terraindir = "terrdata\\alpine";
    expected.campaigndir = "terrdata\\alpine\\campaign";
    expected.bitmap = "art\\second.bmp";
    expected.artdir = "a\\b";
    expected.moviedir = "m\\v";
    expected.uisounddir = "u\\s";
    expected.objectdir = "o\\d";
    expected.threeDDataDir = "3\\d";
    expected.misctexdir = "x\\t";
    expected.sounddir = "s\\d";
    expected.mintacan = 42;
    EXPECT_EQ(table[0], expected);
}

TEST(TheaterList, OverlongValuesAreCutAndOverlongLinesReadInPieces) {
    TempFolder folder;
    const std::string longValue(300, 'v');
    // A 1100-character line: its second piece starts with "name".
    const std::string longLine = "desc " + std::string(1023 - 5, 'd') + "name Piece";
    WriteText(folder.File("a.tdf"), "terraindir " + longValue + "\n" + longLine + "\n");
    TheaterTable table;
    ASSERT_TRUE(ReadTheaterDefinition(folder.Path(), "a.tdf", table));
    // Values are cut to 255 characters, here from 300 v's and from 1018 d's. The d's and "desc "
    // make 5 + 1018 = 1023 characters, which fill the first piece, so "name Piece" is parsed as a
    // line of its own. Were the rest of a long line thrown away, the name would stay empty.
    EXPECT_EQ(table[0].terraindir, std::string(255, 'v'));
    EXPECT_EQ(table[0].desc, std::string(255, 'd'));
    EXPECT_EQ(table[0].name, "Piece");
}

// The return value tells whether the file could be read, not whether it held any keys. A file of
// comments therefore still adds one default record, while a missing file leaves the table as it
// was.
TEST(TheaterList, MissingDefinitionAppendsNothingAndEmptyOneAppendsABlankRecord) {
    TempFolder folder;
    TheaterTable table;
    EXPECT_FALSE(ReadTheaterDefinition(folder.Path(), "none.tdf", table));
    EXPECT_TRUE(table.empty());
    WriteText(folder.File("empty.tdf"), "# nothing here\n");
    EXPECT_TRUE(ReadTheaterDefinition(folder.Path(), "empty.tdf", table));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0], TheaterRecord{});
}

TEST(TheaterList, ListReadsItsDefinitionsInOrderWhateverTheSlashesAndCase) {
    TempFolder folder;
    WriteText(folder.File("terrdata/Korea.TDF"), "name Korea\nterraindir terrdata/korea\n");
    WriteText(folder.File("terrdata/alpine.tdf"), "name Alpine\nterraindir terrdata/alpine\n");
    WriteText(folder.File("terrdata/second.tdf"), "name KOREA\nterraindir terrdata/second\n");
    // Listed paths differ from the files on disk in slashes and case: terrdata\korea.tdf must
    // reach terrdata/Korea.TDF, and TERRDATA/second.tdf must reach terrdata/second.tdf. The
    // missing.tdf entry is passed over without failing the list, which leaves three records from
    // four entries.
    WriteText(folder.File("theater.lst"),
              "# theaters\r\n"
              "; more\r\n"
              "\r\n"
              "terrdata\\korea.tdf\r\n"
              "terrdata/missing.tdf\r\n"
              "terrdata/alpine.tdf\r\n"
              "TERRDATA/second.tdf\r\n");
    TheaterTable table;
    ASSERT_TRUE(ReadTheaterList(folder.Path(), table));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].name, "Korea");
    EXPECT_EQ(table[1].name, "Alpine");
    EXPECT_EQ(table[2].name, "KOREA");

    ASSERT_TRUE(FindTheaterByName(table, "korea"));
    EXPECT_EQ(FindTheaterByName(table, "korea")->terraindir, "terrdata\\korea");  // the first listed wins
    EXPECT_EQ(FindTheaterByName(table, "ALPINE")->terraindir, "terrdata\\alpine");
    EXPECT_FALSE(FindTheaterByName(table, "Balkans"));
    // The empty name finds nothing here because the three records have names; the next test covers
    // a table with unnamed ones.
    EXPECT_FALSE(FindTheaterByName(table, ""));

    TheaterTable none;
    EXPECT_FALSE(ReadTheaterList(folder.File("nowhere"), none));
    EXPECT_TRUE(none.empty());
}

TEST(TheaterList, EmptyNameMatchesTheFirstDefinitionWithoutAName) {
    TheaterTable table(3);
    table[0].name = "Alpine";
    table[1].terraindir = "unnamed\\one";
    table[2].terraindir = "unnamed\\two";
    ASSERT_TRUE(FindTheaterByName(table, ""));
    EXPECT_EQ(FindTheaterByName(table, "")->terraindir, "unnamed\\one");
}

TEST(WineRegistry, StringValuesOfAKey) {
    // In C++ source four backslashes stand for the two that the file holds, which the parser turns
    // into one. The Software\Other key repeats the value name baseDir to prove that a search stays
    // inside the requested key. The header [SOFTWARE...] and the value "BaseDir" differ in case
    // from the names looked up below.
    const std::string registry =
        "WINE REGISTRY Version 2\r\n"
        ";; All keys relative to \\\\Machine\r\n"
        "\r\n"
        "[Software\\\\Other] 1\r\n"
        "\"baseDir\"=\"wrong\"\r\n"
        "\r\n"
        "[SOFTWARE\\\\Aerovane\\\\Kestrel\\\\4.0] 1700000000\r\n"
        "#time=1d\r\n"
        "@=\"default\"\r\n"
        "\"BaseDir\"=\"C:\\\\Games\\\\Kestrel \\\"4\\\"\"\r\n"
        "\"curTheater\"=str(2):\"Caf\\xe9\"\r\n"
        "\"Version\"=dword:00000004\r\n"
        "\"Broken\"\r\n";
    const std::string key = "Software\\Aerovane\\Kestrel\\4.0";
    EXPECT_TRUE(HasRegistryKey(registry, key));
    // A parent path is not a key by itself: only the full header text counts, not a leading part
    // of it.
    EXPECT_FALSE(HasRegistryKey(registry, "Software\\Aerovane"));
    EXPECT_EQ(FindRegistryString(registry, key, "baseDir"), "C:\\Games\\Kestrel \"4\"");
    // The file spells the last letter as the four characters \xe9, and the result holds it as
    // UTF-8, the two bytes c3 a9. The str(2): prefix is accepted as a string type as well.
    EXPECT_EQ(FindRegistryString(registry, key, "curtheater"), "Caf\xc3\xa9");
    // An empty value name asks for the key's default value, written as @ in the file.
    EXPECT_EQ(FindRegistryString(registry, key, ""), "default");
    // A value that exists but is no string, such as a dword, or that has no data at all gives the
    // same nullopt as a missing one.
    EXPECT_EQ(FindRegistryString(registry, key, "Version"), std::nullopt);
    EXPECT_EQ(FindRegistryString(registry, key, "Broken"), std::nullopt);
    EXPECT_EQ(FindRegistryString(registry, key, "Missing"), std::nullopt);
    EXPECT_EQ(FindRegistryString(registry, "Software\\Other", "baseDir"), "wrong");
    // Without a closing quote the value is refused rather than returned up to the end of the line.
    EXPECT_EQ(FindRegistryString("[Software\\\\Aerovane\\\\Kestrel\\\\4.0]\n\"baseDir\"=\"C:\\\\unterminated\n", key, "baseDir"),
              std::nullopt);
}

// The drive letter is lowered and becomes a folder under dosdevices, and backslashes become
// slashes. "D:Games" gains the slash it lacks. A path with no drive letter, be it a network share,
// a relative path or an empty string, has no mapping.
TEST(WineRegistry, WindowsPathsMapThroughDosdevices) {
    EXPECT_EQ(MapWindowsPath("/p", "C:\\Games\\Kestrel"), "/p/dosdevices/c:/Games/Kestrel");
    EXPECT_EQ(MapWindowsPath("/p", "k:\\"), "/p/dosdevices/k:/");
    EXPECT_EQ(MapWindowsPath("/p", "D:Games"), "/p/dosdevices/d:/Games");
    EXPECT_EQ(MapWindowsPath("/p", "\\\\server\\share"), std::nullopt);
    EXPECT_EQ(MapWindowsPath("/p", "Games"), std::nullopt);
    EXPECT_EQ(MapWindowsPath("/p", ""), std::nullopt);
}

// An installation under a temporary folder, with the environment cleared
// and an empty Wine prefix, so that nothing of the machine is found.
class InstallationLookup : public ::testing::Test {
protected:
    std::string Base() const { return folder.File("Games/Kestrel"); }
    std::string Prefix() const { return folder.File("wine"); }
    std::string ExpectedTerrain() const { return JoinPath(JoinPath(JoinPath(Base(), "terrdata"), "alpine"), "terrain"); }

    // ASSERT_EQ returns from this helper alone, so a test that calls it goes on even after a
    // failed generation, with the failure recorded.
    void Install() {
        SampleInstallationOptions options;
        options.theater.segments = 1;
        ASSERT_EQ(GenerateSampleInstallation(Base(), options), 0);
    }

    // Must stay ahead of the prefix member, whose initialiser calls folder.File: members are built
    // in order of declaration and destroyed in reverse.
    TempFolder folder;
    ScopedVariable base{kBaseDirVariable, std::nullopt};
    ScopedVariable current{kCurrentTheaterVariable, std::nullopt};
    ScopedVariable prefix{"WINEPREFIX", folder.File("wine")};
};

TEST_F(InstallationLookup, NothingInstalledFindsNothing) {
    // Clearing the environment cannot hide an installation recorded in a real Windows registry, so
    // the test steps aside when one is found.
    if (SimulatorRegistry(ReadInstallationHints().winePrefix).InstallFolder()) GTEST_SKIP() << "the simulator is installed on this machine";
    std::string terrain;
    EXPECT_FALSE(FindInstalledTheater(ReadInstallationHints(), terrain));
    ConsoleCapture console;
    EXPECT_EQ(RunLandtweak({"-t"}), 1);
    EXPECT_TRUE(console.Contains(12, "ERROR: TERRAINDIR was not specified and Kestrel doesn't seem to be installed.\n"));
}

TEST_F(InstallationLookup, EnvironmentNamesTheInstallationAndTheater) {
    Install();
    ScopedVariable baseDir(kBaseDirVariable, Base());
    // The upper case is deliberate: the theater name is matched without regard to case, as in
    // FindTheaterByName.
    ScopedVariable theater(kCurrentTheaterVariable, "ALPINE");
    std::string terrain;
    ASSERT_TRUE(FindInstalledTheater(ReadInstallationHints(), terrain));
    EXPECT_EQ(terrain, ExpectedTerrain());
    EXPECT_EQ(InstallFolder(), Base());
    ASSERT_EQ(InstalledTheaters().size(), 1u);
    EXPECT_EQ(InstalledTheaters()[0].mintacan, 70);

    // Sets the same variable a second time within the scope. The installation is still found, but
    // its list has no Korea, so the lookup fails instead of falling back to the theater that is
    // there.
    ScopedVariable other(kCurrentTheaterVariable, "Korea");
    EXPECT_FALSE(FindInstalledTheater(ReadInstallationHints(), terrain));
}

TEST_F(InstallationLookup, WinePrefixRegistryInEitherView) {
    if (!testing::kRegistryIsAWinePrefixFile) GTEST_SKIP() << kNoWinePrefixRegistry;
    Install();
    for (const bool wow64 : {false, true}) {
        ASSERT_EQ(WriteSampleWinePrefix(Prefix(), Base(), "alpine", 'k', wow64), 0);
        std::string terrain;
        ASSERT_TRUE(FindInstalledTheater(ReadInstallationHints(), terrain)) << wow64;
        // Compares the folders rather than the text, since a path from the registry runs through
        // the prefix's dosdevices/k: and is spelled differently from ExpectedTerrain().
        EXPECT_TRUE(std::filesystem::equivalent(terrain, ExpectedTerrain())) << terrain;
        EXPECT_TRUE(FileExists(JoinPath(terrain, "Theater.L0")));
        EXPECT_TRUE(FileExists(JoinPath(terrain, "theater.map")));
    }
    // The environment's theater name comes before the registry's.
    ScopedVariable theater(kCurrentTheaterVariable, "Korea");
    std::string terrain;
    EXPECT_FALSE(FindInstalledTheater(ReadInstallationHints(), terrain));
}

TEST_F(InstallationLookup, MissingRegistryValues) {
    if (!testing::kRegistryIsAWinePrefixFile) GTEST_SKIP() << kNoWinePrefixRegistry;
    Install();
    ASSERT_EQ(WriteSampleWinePrefix(Prefix(), Base(), "Alpine"), 0);
    const std::string systemReg = JoinPath(Prefix(), "system.reg");
    const std::vector<uint8_t> good = testing::ReadBytes(systemReg);
    const std::string text(good.begin(), good.end());
    // Returns a copy of the full text less one value line, from the opening quote of its name
    // through the newline, hence the + 1. Each call starts from the unedited text, so removing
    // curTheater brings baseDir back. The name must occur in the text, or erase throws
    // std::out_of_range.
    const auto without = [&text](const std::string& valueName) {
        std::string edited = text;
        const size_t at = edited.find("\"" + valueName + "\"");
        edited.erase(at, edited.find('\n', at) + 1 - at);
        return edited;
    };

    // No baseDir: nothing.
    WriteText(systemReg, without("baseDir"));
    std::string terrain;
    EXPECT_FALSE(FindInstalledTheater(ReadInstallationHints(), terrain));

    // No curTheater: the empty name finds nothing here, as the definition
    // file has a name line.
    WriteText(systemReg, without("curTheater"));
    EXPECT_FALSE(FindInstalledTheater(ReadInstallationHints(), terrain));
    // ... but finds a definition file without one.
    WriteText(JoinPath(Base(), "terrdata/alpine.tdf"), "terraindir terrdata/alpine\n");
    EXPECT_TRUE(FindInstalledTheater(ReadInstallationHints(), terrain));

    // A baseDir longer than the 260-byte buffer.
    std::string longBase = text;
    // The four characters replaced are K, the colon and the doubled backslash as the file stores
    // them. The new text adds a folder of 300 x's followed by "..", which by spelling leads back
    // to the same place but makes the value too long.
    longBase.replace(longBase.find("K:\\\\"), 4, "K:\\\\" + std::string(300, 'x') + "\\\\..\\\\");
    WriteText(systemReg, longBase);
    EXPECT_FALSE(FindInstalledTheater(ReadInstallationHints(), terrain));
}

TEST_F(InstallationLookup, LandtweakRunsOnTheInstalledTheaterWithoutTerrainDir) {
    if (!testing::kRegistryIsAWinePrefixFile) GTEST_SKIP() << kNoWinePrefixRegistry;
    Install();
    ASSERT_EQ(WriteSampleWinePrefix(Prefix(), Base(), "Alpine"), 0);
    std::string terrain;
    // Looks the folder up first to get its exact spelling, because the program's TERRAINDIR
    // message is compared as text.
    ASSERT_TRUE(FindInstalledTheater(ReadInstallationHints(), terrain));
    ConsoleCapture console;
    // No "%" argument names a terrain folder here, so the run depends on the registry. "#2" picks
    // the level and "*" the output folder, which is why TheaterL2.tga is expected there.
    EXPECT_EQ(RunLandtweak({"-t", "#2", "*" + folder.Path()}), 0);
    EXPECT_TRUE(console.Contains(10, "TERRAINDIR: \"" + terrain + "\"\n"));
    EXPECT_TRUE(FileExists(folder.File("TheaterL2.tga")));
}

}  // namespace
}  // namespace kestrel::landtweak
