// Load and Save of a 64-segment level 0 (4096 x 4096 posts, about 151 MB)
// against this machine's floor for the same bytes: first-touching 9 bytes
// per post of fresh memory plus reading the files once through the page
// cache (Load), and writing the same bytes once through the page cache
// (Save; a save is flushed to disk, and BM_SaveWithoutFlush shows the cost of
// that).  Compare the ratios within one run; absolute times are noisy.
//
// BM_SaveInACommit is the same save as a run's commit makes it (each byte
// hashed for the journal, the journal written and flushed, the old files kept
// until the end), and BM_ContentHash the hashing alone, against BM_Save.
//
// Also reports the peak memory of a Load as a ratio to the 9 bytes per post
// the level needs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/paired_threads.h"
#include "bench_platform.h"
#include "core/content_hash.h"
#include "core/file_commit.h"
#include "core/file_system.h"
#include "core/theater_level.h"
#include "os/level_buffer.h"
#include "tools/theater_generator.h"

namespace {

using kestrel::TheaterLClass;

constexpr int kSegments = 64;

struct Fixture {
    std::string folder;
    int64_t lBytes = 0;
    int64_t oBytes = 0;
    size_t posts = 0;
};

Fixture& TheFixture() {
    static Fixture fixture = [] {
        Fixture f;
        std::random_device random;
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("kestrel-bench-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        f.folder = folder.string();
        TheaterLClass level;
        kestrel::FillSampleLevel(level, {kSegments, 1}, 0);
        level.lFilePath = f.folder + "/Theater.L0";
        level.oFilePath = f.folder + "/Theater.O0";
        level.Save(kestrel::bench::EveryProcessor());
        f.lBytes = kestrel::GetFileSize(level.lFilePath);
        f.oBytes = kestrel::GetFileSize(level.oFilePath);
        f.posts = level.PostCount();
        std::atexit([] { std::filesystem::remove_all(TheFixture().folder); });
        return f;
    }();
    return fixture;
}

void ReadWhole(const std::string& path, uint8_t* into, size_t bytes) {
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        [[maybe_unused]] const size_t got = std::fread(into, 1, bytes, file);
        std::fclose(file);
    }
}

void WriteWhole(const std::string& path, const uint8_t* from, size_t bytes) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        [[maybe_unused]] const size_t put = std::fwrite(from, 1, bytes, file);
        std::fclose(file);
    }
}

void SetBytesProcessed(benchmark::State& state, const Fixture& f) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.posts) * 9);
}

void BM_LoadFloor(benchmark::State& state) {
    const Fixture& f = TheFixture();
    // The file bytes land in memory that is already touched; only the level's
    // own arrays are fresh.
    std::unique_ptr<uint8_t[]> readBuffer(new uint8_t[static_cast<size_t>(f.lBytes + f.oBytes)]);
    std::memset(readBuffer.get(), 1, static_cast<size_t>(f.lBytes + f.oBytes));
    for (auto _ : state) {
        // Fresh memory of the kind a Load gets (huge pages where the system
        // has them): plain heap memory faults in small pages, which on some
        // virtual machines costs ten times more than a whole Load.
        kestrel::LevelArray<uint8_t> fresh;
        fresh.resize(f.posts * 9);
        std::memset(fresh.data(), 0, f.posts * 9);
        ReadWhole(f.folder + "/Theater.O0", readBuffer.get(), static_cast<size_t>(f.oBytes));
        ReadWhole(f.folder + "/Theater.L0", readBuffer.get() + f.oBytes, static_cast<size_t>(f.lBytes));
        benchmark::DoNotOptimize(fresh.data());
        benchmark::ClobberMemory();
    }
    SetBytesProcessed(state, f);
}

void BM_Load(benchmark::State& state) {
    const Fixture& f = TheFixture();
    for (auto _ : state) {
        TheaterLClass level;
        level.lFilePath = f.folder + "/Theater.L0";
        level.oFilePath = f.folder + "/Theater.O0";
        if (level.Load(kestrel::bench::EveryProcessor()) != 0 || level.PostCount() != f.posts) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(level.elevations.data());
    }
    SetBytesProcessed(state, f);
}

void BM_SaveFloor(benchmark::State& state) {
    const Fixture& f = TheFixture();
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(f.lBytes + f.oBytes)]);
    std::memset(bytes.get(), 3, static_cast<size_t>(f.lBytes + f.oBytes));
    for (auto _ : state) {
        WriteWhole(f.folder + "/floor.L0", bytes.get(), static_cast<size_t>(f.lBytes));
        WriteWhole(f.folder + "/floor.O0", bytes.get() + f.lBytes, static_cast<size_t>(f.oBytes));
    }
    SetBytesProcessed(state, f);
}

// The saves: level 0 of the fixture, loaded once, saved again and again to
// saved.L0 and saved.O0; inCommit makes each save one run's commit.
void SaveLevelZero(benchmark::State& state, bool flushToDisk, bool inCommit) {
    const Fixture& f = TheFixture();
    TheaterLClass level;
    level.lFilePath = f.folder + "/Theater.L0";
    level.oFilePath = f.folder + "/Theater.O0";
    level.Load(kestrel::bench::EveryProcessor());
    level.lFilePath = f.folder + "/saved.L0";
    level.oFilePath = f.folder + "/saved.O0";
    for (auto _ : state) {
        kestrel::RunContext run = kestrel::bench::EveryProcessor();
        run.flushToDisk = flushToDisk;
        kestrel::FileCommit commit;
        if (inCommit) {
            run.staging = &commit;
            if (!commit.Begin(f.folder)) state.SkipWithError("no commit");
        }
        const bool saved = level.Save(run) == 0 && (!inCommit || commit.Commit() == kestrel::CommitOutcome::kReplaced);
        if (!saved) state.SkipWithError("save failed");
    }
    SetBytesProcessed(state, f);
}

void BM_Save(benchmark::State& state) { SaveLevelZero(state, true, false); }

// The same save with the flushes to disk turned off (as KESTREL_NO_FLUSH
// turns them off), so that BM_Save against this shows what durability costs.
void BM_SaveWithoutFlush(benchmark::State& state) { SaveLevelZero(state, false, false); }

void BM_SaveInACommit(benchmark::State& state) { SaveLevelZero(state, true, true); }

void BM_ContentHash(benchmark::State& state) {
    const Fixture& f = TheFixture();
    std::vector<uint8_t> bytes(static_cast<size_t>(f.lBytes + f.oBytes), 3);
    for (auto _ : state) {
        kestrel::ContentHash hash;
        // In the pieces a writer hands over.
        for (size_t offset = 0; offset < bytes.size(); offset += size_t{1} << 20) {
            hash.Update(std::span(bytes).subspan(offset, std::min(bytes.size() - offset, size_t{1} << 20)));
        }
        benchmark::DoNotOptimize(hash.Digest());
    }
    SetBytesProcessed(state, f);
}

// Peak resident memory of one Load, over 9 bytes a post.
void BM_LoadPeakMemory(benchmark::State& state) {
    const Fixture& f = TheFixture();
    double ratio = 0;
    for (auto _ : state) {
        const std::optional<long> grownKiB = kestrel::bench::PeakMemoryGrowthKiB([&f] {
            TheaterLClass level;
            level.lFilePath = f.folder + "/Theater.L0";
            level.oFilePath = f.folder + "/Theater.O0";
            level.Load(kestrel::bench::EveryProcessor());
        });
        if (!grownKiB) {
            state.SkipWithError("the peak memory cannot be reset here");
            break;
        }
        ratio = static_cast<double>(*grownKiB) * 1024.0 / (static_cast<double>(f.posts) * 9.0);
    }
    state.counters["peak_over_9_bytes_per_post"] = ratio;
}

BENCHMARK(BM_LoadFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveWithoutFlush)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveInACommit)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ContentHash)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
