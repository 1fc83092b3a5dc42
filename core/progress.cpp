#include "core/progress.h"

#include <cmath>

namespace kestrel {

int ProgressPercent(int64_t done, int64_t total, int64_t scale) {
    if (total <= 0) return 100;
    // Both operands are whole numbers below 2^24, exact in single precision.
    return static_cast<int>(std::ceil(static_cast<float>(scale * done) / static_cast<float>(total)));
}

}  // namespace kestrel
