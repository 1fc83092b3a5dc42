#include "bench_platform.h"

#include <cstdlib>

namespace kestrel::bench {

void SetVariable(const std::string& name, const std::optional<std::string>& value) {
    // An empty value removes the variable.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
}

// A fresh process would have to run this program again from its start; the
// peak of this process says nothing about one load.
std::optional<long> PeakMemoryGrowthKiB(const std::function<void()>&) { return std::nullopt; }

std::string ProcessorModel() {
    const char* identifier = std::getenv("PROCESSOR_IDENTIFIER");
    return identifier != nullptr ? identifier : "";
}

}  // namespace kestrel::bench
