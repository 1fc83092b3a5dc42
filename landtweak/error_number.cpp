#include "landtweak/error_number.h"

#include "core/error_amounts.h"

namespace kestrel::landtweak {
namespace {

// Problems whose cost the step that met them returns as well.
bool CountedByItsStep(ProblemKind kind) {
    return kind == ProblemKind::kCannotWrite || kind == ProblemKind::kCannotRead || kind == ProblemKind::kWrongSize ||
           kind == ProblemKind::kMapNotValid;
}

}  // namespace

int32_t LandtweakErrorNumber(const ProblemTally& tally, const LevelPassEnd& end, int32_t stepAmounts) {
    if (end.stoppedBy) return end.stoppedBy->amount;
    uint32_t sum = static_cast<uint32_t>(stepAmounts);
    for (const Problem& problem : tally.Problems()) {
        if (!problem.endsRun && !CountedByItsStep(problem.kind)) sum += static_cast<uint32_t>(problem.amount);
    }
    sum += static_cast<uint32_t>(end.savesFailed) * static_cast<uint32_t>(kOneProblem);
    sum += static_cast<uint32_t>(end.meaResult);
    return static_cast<int32_t>(sum);
}

}  // namespace kestrel::landtweak
