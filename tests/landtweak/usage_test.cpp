#include "landtweak/usage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "landtweak/landtweak_main.h"
#include "support/console_capture.h"

namespace kestrel::landtweak {
namespace {

// The capture must exist before PrintUsage runs. The records are returned by value, so they
// outlive the capture, which ends with this function.
std::vector<ConsoleRecord> HelpRecords() {
    ConsoleCapture console;
    PrintUsage();
    return console.Records();
}

// The record whose text starts with prefix, or nullptr.
const ConsoleRecord* FindStart(const std::vector<ConsoleRecord>& records, const std::string& prefix) {
    for (const ConsoleRecord& record : records) {
        // Searching backwards from position 0 can match only at the start of the text. The pointer
        // returned leads into the caller's vector and is valid only while that vector lives
        // unchanged.
        if (record.text.rfind(prefix, 0) == 0) return &record;
    }
    return nullptr;
}

TEST(Usage, SynopsisShowsEverySwitchInItsColour) {
    const std::vector<ConsoleRecord> records = HelpRecords();
    const std::vector<ConsoleRecord> synopsis = {
        {15, "Usage:\n"},           {15, "-------\n"},        {15, "Landtweak.exe "},
        {14, "-[COMMAND(s)] "},     {8, "%[TERRAIN_DIR] "},   {11, "*[OUT_DIR] "},
        {10, "~[IN_DIR] "},         {13, "+[ELV_FILE]\n"},    {12, "               $[IN_TGA] "},
        {3, "=[FILE_COMP(s)] "},    {2, "#[LOD(s)] "},        {6, "@[ELV_METHOD] "},
        {7, "![MAX_PHI]\n\n"},
    };
    // Without this stop, a shorter help would send the iterator below past the end of records.
    ASSERT_GE(records.size(), synopsis.size());
    EXPECT_EQ(std::vector<ConsoleRecord>(records.begin(), records.begin() + static_cast<long>(synopsis.size())), synopsis);
}

TEST(Usage, EachSwitchParagraphAndMentionKeepsTheSwitchColour) {
    const std::vector<ConsoleRecord> records = HelpRecords();
    // The colon in each prefix keeps FindStart from stopping at the synopsis: "%[TERRAIN_DIR] "
    // does not start with "%[TERRAIN_DIR]: ".
    const std::pair<const char*, int> paragraphs[] = {
        {"[COMMAND(s)]: ", 14}, {"%[TERRAIN_DIR]: ", 8}, {"*[OUT_DIR]: ", 11}, {"~[IN_DIR]: ", 10},
        {"+[ELV_FILE]: ", 13},  {"$[IN_TGA]: ", 12},     {"=[FILE_COMP(s)]: ", 3}, {"#[LOD(s)]: ", 2},
        {"@[ELV_METHOD]: ", 6}, {"![MAX_PHI]: ", 7},
    };
    for (const auto& [prefix, attribute] : paragraphs) {
        const ConsoleRecord* record = FindStart(records, prefix);
        ASSERT_NE(record, nullptr) << prefix;
        EXPECT_EQ(record->attribute, attribute) << prefix;
    }
    // Mentions of other switches inside a paragraph.
    for (const char* mention : {"(LOD)", "[#0]", "[#2]"}) {
        // FindStart gives the first match only, so later records with the same start are not
        // compared.
        const ConsoleRecord* record = FindStart(records, mention);
        ASSERT_NE(record, nullptr) << mention;
        EXPECT_EQ(record->attribute, 2) << mention;
    }
    for (const char* mention : {"(FILE_COMP)", "[=e]"}) EXPECT_EQ(FindStart(records, mention)->attribute, 3) << mention;
    EXPECT_EQ(FindStart(records, "(ELV_FILE)")->attribute, 13);
    // " all commands" and "all commands" are separate cases, because a match must begin at a
    // record's first character and the leading space counts.
    for (const char* mention : {"[x][t]", "[r]", "[e]", "[i]", "[t]", "[n]", " all commands", "all commands"}) {
        const ConsoleRecord* record = FindStart(records, mention);
        ASSERT_NE(record, nullptr) << mention;
        EXPECT_EQ(record->attribute, 14) << mention;
    }
}

TEST(Usage, TextFitsEightyColumnsAndEndsWithThePrompt) {
    const std::vector<ConsoleRecord> records = HelpRecords();
    std::string all;
    // One console line may be split over several records, so widths are measured on the joined
    // text. The synopsis line from "Landtweak.exe " to "+[ELV_FILE]" takes six records: 14 + 14 +
    // 15 + 11 + 10 + 11 = 75 columns.
    for (const ConsoleRecord& record : records) all += record.text;
    std::istringstream lines(all);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;

    // The comparison is exact, so the prompt must be a record of its own with no newline after it.
    EXPECT_EQ(records.back(), (ConsoleRecord{15, "Press any key to exit..."}));
    EXPECT_NE(all.find("This file is produced by the [t] command\nalong with the [#2] switch.\n\n"), std::string::npos);
    EXPECT_NE(all.find("that is\nthe dimensions of the L2 file."), std::string::npos);
    EXPECT_NE(all.find("Examples\n---------\n\nLandtweak.exe -en +"), std::string::npos);
    EXPECT_NE(all.find("Landtweak.exe -xt *C:\\Output %C:\\"), std::string::npos);
    EXPECT_NE(all.find(" #23 =te\n"), std::string::npos);
    // A doubled percent sign is a printf escape; finding one would mean it was printed without
    // being formatted.
    EXPECT_EQ(all.find("%%"), std::string::npos);
}

TEST(Usage, HelpSwitchPrintsOnlyTheHelpWhateverElseIsGiven) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"?"}, std::vector<std::string>{"-x", "?"}, std::vector<std::string>{"?", "-x"}}) {
        // A new capture for each argument list makes records[0] the first output of that run.
        ConsoleCapture console;
        EXPECT_EQ(RunLandtweak(arguments), 0);
        const auto& records = console.Records();
        ASSERT_GE(records.size(), 2u);
        EXPECT_EQ(records[0], (ConsoleRecord{15, "\nLandtweak v0.1.0b by Maelor.\n"}));
        // Coming straight after the banner, this shows that nothing else was printed before the
        // help, even with "-x" given first.
        EXPECT_EQ(records[1], (ConsoleRecord{15, "Usage:\n"}));
        EXPECT_EQ(records.back(), (ConsoleRecord{15, "Press any key to exit..."}));
        EXPECT_EQ(console.Text().find("TERRAINDIR: "), std::string::npos);
    }
}

}  // namespace
}  // namespace kestrel::landtweak
