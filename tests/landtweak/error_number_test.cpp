// The run loop's error number, cause by cause: what each adds, and the
// stops that drop everything the run counted before them but keep what the
// checks before the run cost.
#include "landtweak/error_number.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace kestrel::landtweak {
namespace {

struct ErrorNumberCase {
    const char* cause;
    std::vector<Problem> reported;  // in the order the run reported them
    LevelPassEnd end;
    int32_t stepAmounts = 0;
    int32_t expected = 0;
    int32_t beforeRun = 0;  // no level found, no Theater.map for t or i
};

Problem CannotWrite(int32_t amount = kOneProblem) {
    return {.kind = ProblemKind::kCannotWrite, .file = "F", .reason = 13, .amount = amount};
}
Problem AtLevel(ProblemKind kind, int lod) { return {.kind = kind, .lod = lod}; }
Problem Stop(int32_t code) { return {.kind = ProblemKind::kNoMemory, .lod = 2, .amount = code, .endsRun = true}; }
LevelPassEnd StoppedBy(int32_t code) {
    LevelPassEnd end;
    end.stoppedBy = Stop(code);
    return end;
}
LevelPassEnd WorkedThrough(int32_t savesFailed, int meaResult) {
    LevelPassEnd end;
    end.savesFailed = savesFailed;
    end.meaResult = meaResult;
    return end;
}

TEST(LandtweakErrorNumber, EachCauseAddsItsAmountOnce) {
    const std::vector<ErrorNumberCase> cases = {
        {"nothing went wrong", {}, {}, 0, 0},
        {"a component file missing, of the wrong size or not creatable",
         {{.kind = ProblemKind::kCannotRead, .file = "F", .reason = 2},
          {.kind = ProblemKind::kWrongSize, .file = "F", .size = 5, .expected = 8}, CannotWrite()},
         {}, 3 * kOneProblem, 3 * kOneProblem},
        {"the elevation grid fits two levels less", {AtLevel(ProblemKind::kElevationDoesNotFit, 4),
                                                     AtLevel(ProblemKind::kElevationDoesNotFit, 5)},
         {}, 0, 2 * kOneProblem},
        {"THEATER.MEA cannot be created", {CannotWrite()}, WorkedThrough(0, kOneProblem), 0, kOneProblem},
        {"the image width does not fit a level", {AtLevel(ProblemKind::kImageDoesNotFit, 0)}, {}, 0, kOneProblem},
        {"Theater.map not valid when the palette is written",
         {{.kind = ProblemKind::kMapNotValid, .file = "Theater.map"}}, {}, kOneProblem, kOneProblem},
        {"the grid cannot be reserved beside other work", {}, {}, kOneProblem, kOneProblem},
        {"the import image does not load beside other work",
         {{.kind = ProblemKind::kImageNotLoaded, .file = "T", .reason = 7, .amount = 7}}, {}, 7, 7},
        {"a palette-offset image cannot be written", {CannotWrite(1)}, {}, 1, 1},
        {"a damaged level", {AtLevel(ProblemKind::kLevelDamaged, 1)}, {}, 0, kOneProblem},
        {"two saves fail", {CannotWrite(), CannotWrite()}, WorkedThrough(2, 0), 0, 2 * kOneProblem},
        {"a level that cannot be loaded ends the run with its code alone",
         {AtLevel(ProblemKind::kElevationDoesNotFit, 0), CannotWrite(), Stop(48)}, StoppedBy(48), kOneProblem, 48},
        {"an export image that cannot be created ends the run with its code alone",
         {AtLevel(ProblemKind::kLevelDamaged, 0), Stop(13)}, StoppedBy(13), 2 * kOneProblem, 13},
        {"everything at once adds up", {AtLevel(ProblemKind::kLevelDamaged, 0), CannotWrite(),
                                        AtLevel(ProblemKind::kImageDoesNotFit, 3)},
         WorkedThrough(1, kOneProblem), 7, 7 + 4 * kOneProblem},
        {"no Theater.map for t, beside a failed component", {CannotWrite()}, {}, kOneProblem, 2 * kOneProblem,
         kOneProblem},
        {"no level found and no Theater.map", {}, {}, 0, 2 * kOneProblem, 2 * kOneProblem},
        {"a grid that does not fit level 0 ends the run, the checks before it kept",
         {{.kind = ProblemKind::kElevationDoesNotFit, .lod = 0, .size = 5, .expected = 8, .endsRun = true}},
         StoppedBy(kOneProblem), 0, 2 * kOneProblem, kOneProblem},
        {"an image that was the only work ends the run with its code, the checks before it kept",
         {{.kind = ProblemKind::kImageNotLoaded, .file = "T", .reason = 7, .amount = 7, .endsRun = true}},
         StoppedBy(7), 0, 7 + kOneProblem, kOneProblem},
        {"a stop drops the run's own amounts but not the checks before it",
         {CannotWrite(), Stop(13)}, StoppedBy(13), kOneProblem, 13 + kOneProblem, kOneProblem},
        {"the sum wraps as a signed 32-bit number", {}, {}, INT32_MAX, INT32_MIN, 1},
    };
    for (const ErrorNumberCase& c : cases) {
        SCOPED_TRACE(c.cause);
        ProblemTally tally(nullptr);
        for (const Problem& problem : c.reported) tally.OnProblem(problem);
        EXPECT_EQ(LandtweakErrorNumber(tally, c.end, c.stepAmounts, c.beforeRun), c.expected);
    }
}

}  // namespace
}  // namespace kestrel::landtweak
