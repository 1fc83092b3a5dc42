// Every kind of problem in the console tools' words: the lines printed for
// it, one per print, each in its attribute.
#include "console/problem_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/tga_image.h"
#include "os/read_only_file.h"
#include "support/console_capture.h"

namespace kestrel {
namespace {

TEST(ProblemText, EveryKindInTheToolsWords) {
    const struct {
        Problem problem;
        std::vector<ConsoleLine> lines;
    } rows[] = {
        {{.kind = ProblemKind::kCannotWrite, .file = "t/Theater.L2", .reason = ENOENT},
         {{14, "*Could not write to \"t/Theater.L2\": No such file or directory\n"}}},
        {{.kind = ProblemKind::kCannotWrite, .file = "t/Theater.O2", .reason = kFileInUse},
         {{14, "*Could not write to \"t/Theater.O2\": " + FileErrorText(kFileInUse) + "\n"}}},
        {{.kind = ProblemKind::kCannotWrite, .file = "t/THEATER.MEA"}, {{14, "*Could not write to \"t/THEATER.MEA\"\n"}}},
        {{.kind = ProblemKind::kNoMemory, .amount = 48, .endsRun = true},
         {{12, "*ERROR: Failed to allocate memory.\nClose all open programs and try again.\n"}}},
        {{.kind = ProblemKind::kLevelDamaged, .detail = "\"t/Theater.O3\" is 5 bytes long", .lod = 3},
         {{12, "*ERROR: L3 cannot be used: \"t/Theater.O3\" is 5 bytes long.\n"},
          {14, "*Skipping L3 file; its files are left as they were.\n"}}},
        {{.kind = ProblemKind::kElevationDoesNotFit, .lod = 4, .size = 2048, .expected = 64},
         {{14, "Mapwidths of Elevation and L4 files do not match. Skipping L4 for elevation.\n"}}},
        {{.kind = ProblemKind::kElevationDoesNotFit, .lod = 0, .size = 2048, .expected = 1024, .endsRun = true},
         {{12, "*ERROR: The elevation grid (MapWidth 2048) does not fit L0 (MapWidth 1024). No level is changed.\n"}}},
        {{.kind = ProblemKind::kImageDoesNotFit, .lod = 1, .size = 257},
         {{12, "*TARGA image dimensions don't match current LOD. Skipping L1 for TGA Import.\n"}}},
        {{.kind = ProblemKind::kImageNotLoaded, .file = "in.tga", .reason = kTgaNotSquare, .amount = kTgaNotSquare},
         {{12, "ERROR: TGA file is not square."}}},
        {{.kind = ProblemKind::kImageNotLoaded, .file = "in.tga", .reason = kTgaCannotOpen, .amount = kTgaCannotOpen},
         {{12, "ERROR: Could not open TGA file."}}},
        {{.kind = ProblemKind::kMapNotValid, .file = "t/theater.map"},
         {{12, "ERROR: Not valid \"theater.map\" file. Palette is not saved.\n"}}},
        // Worded by the code that met them, or elsewhere from more than the
        // problem holds: the detail, or nothing.
        {{.kind = ProblemKind::kRefused, .detail = "*ERROR: The far-tile size 6 is not a positive multiple of 4.\n"},
         {{12, "*ERROR: The far-tile size 6 is not a positive multiple of 4.\n"}}},
        {{.kind = ProblemKind::kCannotRead, .file = "t/Theater.e0", .reason = ENOENT}, {}},
        {{.kind = ProblemKind::kWrongSize, .file = "t/Theater.e0", .size = 3, .expected = 8}, {}},
        {{.kind = ProblemKind::kFolderBusy, .file = "t"}, {}},
        {{.kind = ProblemKind::kFolderUnusable, .file = "t", .reason = EACCES}, {}},
        {{.kind = ProblemKind::kJournalRefused, .file = "t/journal", .detail = "names a file outside its folder"},
         {{12, "names a file outside its folder"}}},
        {{.kind = ProblemKind::kRecoveryUnfinished, .file = "t/Theater.L0", .reason = EACCES}, {}},
        {{.kind = ProblemKind::kCommitFailed, .reason = ENOSPC}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.problem.kind));
        EXPECT_EQ(ProblemText(row.problem), row.lines);
    }
}

// The console reporter prints exactly those lines, each as one print.
TEST(ProblemText, ConsoleReporterPrintsTheLines) {
    ConsoleCapture capture;
    capture.Run().ReportProblem({.kind = ProblemKind::kLevelDamaged, .detail = "\"t/Theater.L1\" is empty", .lod = 1});
    capture.Run().ReportProblem({.kind = ProblemKind::kCannotWrite, .file = "t/Theater.L1", .reason = ENOENT});
    EXPECT_EQ(capture.Records(), (std::vector<ConsoleRecord>{
                                     {12, "*ERROR: L1 cannot be used: \"t/Theater.L1\" is empty.\n"},
                                     {14, "*Skipping L1 file; its files are left as they were.\n"},
                                     {14, "*Could not write to \"t/Theater.L1\": No such file or directory\n"},
                                 }));
}

}  // namespace
}  // namespace kestrel
