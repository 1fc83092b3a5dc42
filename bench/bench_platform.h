// What the benchmarks need of the platform beyond the standard library, one
// implementation per platform (bench_platform_posix.cpp,
// bench_platform_windows.cpp).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kestrel::bench {

// Sets an environment variable of this process, or removes it (nullopt).
void SetVariable(const std::string& name, const std::optional<std::string>& value);

// How much the peak resident memory grows, in KiB, while work runs in this
// process from a reset of its peak; nullopt where the peak cannot be reset.
std::optional<long> PeakMemoryGrowthKiB(const std::function<void()>& work);

// The processor's model name ("AMD EPYC 7B13"), "" where it cannot be told.
std::string ProcessorModel();

}  // namespace kestrel::bench
