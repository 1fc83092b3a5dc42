// The same work timed with one worker and with every processor in one run,
// alternating which goes first, reported as the median of the per-iteration
// ratios (x_one_worker: how many times faster the default is) and the two
// mean times.  reset() runs untimed before each timed run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/worker_pool.h"

namespace kestrel::bench {

template <class Work, class Reset>
void RunPairedThreads(benchmark::State& state, Work work, Reset reset) {
    const size_t every = ConfiguredWorkerCount();
    std::vector<double> ratios;
    double oneTotal = 0.0;
    double everyTotal = 0.0;
    const auto timed = [&](size_t workers) {
        reset();
        WorkerPool::ResizeShared(workers);
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        WorkerPool::ResizeShared(every);
        return seconds;
    };
    size_t iteration = 0;
    for (auto _ : state) {
        const bool oneFirst = iteration++ % 2 == 0;
        double one = 0.0;
        double all = 0.0;
        if (oneFirst) one = timed(1);
        all = timed(every);
        if (!oneFirst) one = timed(1);
        state.SetIterationTime(one + all);
        oneTotal += one;
        everyTotal += all;
        ratios.push_back(one / all);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        state.counters["x_one_worker"] = ratios[ratios.size() / 2];
        state.counters["one_worker_ms"] = 1000.0 * oneTotal / static_cast<double>(ratios.size());
        state.counters["every_worker_ms"] = 1000.0 * everyTotal / static_cast<double>(ratios.size());
        state.counters["workers"] = static_cast<double>(every);
    }
}

}  // namespace kestrel::bench
