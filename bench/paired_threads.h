// The runs of the benchmarks: on every processor the process may use, as
// the tools run by default, and the same work timed with one worker and
// with every processor in one run, alternating which goes first, reported as
// the median of the per-iteration ratios (x_one_worker: how many times
// faster the default is) and the two mean times.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_platform.h"
#include "core/run_context.h"
#include "core/worker_pool.h"
#include "os/processors.h"

namespace kestrel::bench {

// A quiet run on every processor.  The pool is made once and never
// destroyed, so that no exit handler waits for its threads.
inline const RunContext& EveryProcessor() {
    static WorkerPool* const pool = new WorkerPool(UsableProcessorCount());
    static const RunContext run{pool, nullptr, nullptr, true};
    return run;
}

// work(run) with one worker and with every processor (the programs started
// inside work find the count in KESTREL_THREADS); reset() runs untimed
// before each timed run.
template <class Work, class Reset>
void RunPairedThreads(benchmark::State& state, Work work, Reset reset) {
    const RunContext& everyRun = EveryProcessor();
    const size_t every = everyRun.Workers();
    WorkerPool onePool(1);
    RunContext oneRun = everyRun;
    oneRun.workers = &onePool;
    std::vector<double> ratios;
    double oneTotal = 0.0;
    double everyTotal = 0.0;
    const auto timed = [&](size_t workers) {
        reset();
        SetVariable("KESTREL_THREADS", std::to_string(workers));
        const auto start = std::chrono::steady_clock::now();
        work(workers == 1 ? oneRun : everyRun);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        SetVariable("KESTREL_THREADS", std::nullopt);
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
