#include "bench_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrel::bench {

void SetVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

namespace {

// The peak resident memory of this process ("VmHWM"), in KiB.
std::optional<long> PeakResidentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return std::nullopt;
    char line[256];
    std::optional<long> peak;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return peak;
}

}  // namespace

// In this process, not a forked child: a child of a process with worker
// threads has none of them, and the work would wait for them for ever.
// Linux lets a process reset its peak to its present size.
std::optional<long> PeakMemoryGrowthKiB(const std::function<void()>& work) {
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear == nullptr) return std::nullopt;
    const bool reset = std::fputs("5", clear) >= 0;
    if (std::fclose(clear) != 0 || !reset) return std::nullopt;
    const std::optional<long> before = PeakResidentKiB();
    work();
    const std::optional<long> after = PeakResidentKiB();
    if (!before || !after) return std::nullopt;
    return *after - *before;
}

std::string ProcessorModel() {
    std::FILE* info = std::fopen("/proc/cpuinfo", "r");
    if (info == nullptr) return "";
    char line[512];
    std::string model;
    while (model.empty() && std::fgets(line, sizeof line, info) != nullptr) {
        if (std::strncmp(line, "model name", 10) != 0) continue;
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr) continue;
        model = colon + 1;
        while (!model.empty() && (model.front() == ' ' || model.front() == '\t')) model.erase(model.begin());
        while (!model.empty() && (model.back() == '\n' || model.back() == ' ')) model.pop_back();
    }
    std::fclose(info);
    return model;
}

}  // namespace kestrel::bench
