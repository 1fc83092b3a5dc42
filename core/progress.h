// The progress percentage every long operation of the tools prints:
// ceil(scale x done / total) in single precision (scale 100, or more where
// an operation reports only after every few rows).  100 when total is 0 or
// less: a one-row job has finished after its only row.  The operations say
// what done and total are (rows done, rows less one, cell rows, ...).
#pragma once

#include <cstdint>

namespace kestrel {

int ProgressPercent(int64_t done, int64_t total, int64_t scale = 100);

}  // namespace kestrel
