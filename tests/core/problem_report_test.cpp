// The core reports what it could not do as one value each, naming the file,
// why, and what it adds to the error number, and leaves the words to the
// front doors.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/error_amounts.h"
#include "core/file_system.h"
#include "core/mea_file.h"
#include "core/offset_import_export.h"
#include "core/problem_tally.h"
#include "core/theater_level.h"
#include "core/tga_image.h"
#include "core/theater_palette.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"

namespace kestrel {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Keeps every report, shows none.
struct KeptReports {
    ProblemTally kept{nullptr};
    RunContext Run() {
        RunContext run;
        run.reporter = &kept;
        return run;
    }
};

TEST(ProblemReport, LevelSaveOverAReadOnlyFile) {
    TempFolder folder;
    TheaterLClass level;
    ASSERT_EQ(FillSampleLevel(level, {2, 5}, 1), 0);
    level.lFilePath = folder.File("Theater.L1");
    level.oFilePath = folder.File("Theater.O1");
    ASSERT_EQ(level.Save(), 0);
    const std::vector<uint8_t> old = ReadBytes(level.oFilePath);
    level.elevations[0] += 1;
    // A read-only file is refused by its permission bits, for root too.
    std::filesystem::permissions(level.oFilePath, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    KeptReports reports;
    EXPECT_EQ(level.Save(reports.Run()), kOneProblem);
    std::filesystem::permissions(level.oFilePath, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(reports.kept.Problems(),
              (std::vector<Problem>{{.kind = ProblemKind::kCannotWrite, .file = level.oFilePath, .reason = EACCES}}));
    EXPECT_EQ(reports.kept.Amount(), kOneProblem);
    EXPECT_EQ(ReadBytes(level.oFilePath), old);
}

TEST(ProblemReport, MeaFileIntoAMissingFolder) {
    TempFolder folder;
    TheaterLClass level;
    ASSERT_EQ(FillSampleLevel(level, {2, 5}, 0), 0);
    const std::string missing = folder.File("no-such-folder/THEATER.MEA");
    KeptReports reports;
    EXPECT_EQ(GenerateMeaFile(level, kMeaBorderPlain, missing, reports.Run()), kOneProblem);
    EXPECT_EQ(reports.kept.Problems(),
              (std::vector<Problem>{{.kind = ProblemKind::kCannotWrite, .file = missing, .reason = ENOENT}}));
    EXPECT_EQ(reports.kept.Amount(), kOneProblem);
}

// The image's write code (1) is what it adds, not a whole problem's amount.
TEST(ProblemReport, OffsetImageIntoAMissingFolder) {
    TempFolder folder;
    TheaterLClass level;
    ASSERT_EQ(FillSampleLevel(level, {2, 5}, 3), 0);
    const std::string missing = folder.File("no-such-folder");
    const std::array<uint8_t, kTheaterPaletteBytes> palette{};
    KeptReports reports;
    EXPECT_EQ(ExportPaletteOffsetImage(level, palette, missing, reports.Run()), kTgaCannotWrite);
    EXPECT_EQ(reports.kept.Problems(), (std::vector<Problem>{{.kind = ProblemKind::kCannotWrite,
                                                              .file = JoinPath(missing, "TheaterL3.tga"),
                                                              .reason = ENOENT,
                                                              .amount = kTgaCannotWrite}}));
    EXPECT_EQ(reports.kept.Amount(), kTgaCannotWrite);
}

TEST(ProblemReport, PaletteIntoAShortMap) {
    TempFolder folder;
    const std::string map = folder.File("Theater.map");
    const std::vector<uint8_t> shortMap(static_cast<size_t>(kTheaterMapMinimumSize - 1), 7);
    WriteBytes(map, shortMap);
    const std::vector<uint8_t> palette(kTheaterPaletteBytes, 3);
    KeptReports reports;
    EXPECT_EQ(WriteTheaterPalette(map, std::span<const uint8_t, kTheaterPaletteBytes>(palette), reports.Run()),
              kOneProblem);
    EXPECT_EQ(reports.kept.Problems(), (std::vector<Problem>{{.kind = ProblemKind::kMapNotValid, .file = map}}));
    EXPECT_EQ(reports.kept.Amount(), kOneProblem);
    EXPECT_EQ(ReadBytes(map), shortMap);
}

}  // namespace
}  // namespace kestrel
