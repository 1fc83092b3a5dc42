#include "landtweak/error_number.h"

#include "core/error_amounts.h"

namespace kestrel::landtweak {
namespace {

// The problems the pass finds in a level.  Every other problem is met by a
// step that returns its cost as well.
bool FoundInALevel(ProblemKind kind) {
    return kind == ProblemKind::kLevelDamaged || kind == ProblemKind::kElevationDoesNotFit ||
           kind == ProblemKind::kImageDoesNotFit;
}

}  // namespace

int32_t LandtweakErrorNumber(const ProblemTally& tally, const LevelPassEnd& end, int32_t stepAmounts,
                             int32_t beforeRun) {
    const auto before = static_cast<uint32_t>(beforeRun);
    if (end.stoppedBy) return static_cast<int32_t>(static_cast<uint32_t>(end.stoppedBy->amount) + before);
    uint32_t sum = static_cast<uint32_t>(stepAmounts) + before;
    for (const Problem& problem : tally.Problems()) {
        if (!problem.endsRun && FoundInALevel(problem.kind)) sum += static_cast<uint32_t>(problem.amount);
    }
    sum += static_cast<uint32_t>(end.savesFailed) * static_cast<uint32_t>(kOneProblem);
    sum += static_cast<uint32_t>(end.meaResult);
    return static_cast<int32_t>(sum);
}

}  // namespace kestrel::landtweak
