#include "landport/theater_words.h"

#include <gtest/gtest.h>

#include <string>

#include "core/theater_files.h"

namespace kestrel::landport {
namespace {

OpenedTheater TheaterWithLevelThree(LevelFiles files) {
    OpenedTheater theater;
    theater.location.terrainFolder = "/t/terrain";
    theater.levels[3] = {files, 0};
    return theater;
}

// Whatever of a level's pair is missing, the sentence is the same in every
// command: it says that nothing is there, or that no level's pair is.
TEST(TheaterWords, ALevelThatIsNotThereIsToldByWhatOfItIsThere) {
    const std::string noLevel = "/t/terrain: the theater has no level 3";
    const std::string noPair = noLevel + " (no Theater.L3 and Theater.O3 of a level's size)";
    const struct {
        LevelFiles files;
        std::string said;
    } rows[] = {
        {LevelFiles::kNone, noLevel + " (no Theater.L3)"},
        {LevelFiles::kOnlyLevelFile, noPair},
        {LevelFiles::kOnlyOffsetFile, noPair},
        {LevelFiles::kNoLevelSize, noPair},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.said);
        EXPECT_EQ(NoLevelText(TheaterWithLevelThree(row.files), 3), row.said);
    }
    EXPECT_EQ(NoLevelWarning(TheaterWithLevelThree(LevelFiles::kNone), 3, "its far tiles are not written"),
              "warning: /t/terrain: the theater has no level 3: its far tiles are not written");
}

TEST(TheaterWords, PaletteAndJournal) {
    const OpenedTheater theater = TheaterWithLevelThree(LevelFiles::kPair);
    EXPECT_EQ(NoPaletteText(theater),
              TheaterMapPath("/t/terrain") + ": holds no palette (missing, or shorter than 1052 bytes)");
    EXPECT_EQ(JournalWaitsWarning(theater, "the levels"),
              "warning: /t/terrain: an interrupted run's journal waits: the levels may change when the next run of "
              "landtweak, landsmith or landport finishes or undoes it");
}

}  // namespace
}  // namespace kestrel::landport
