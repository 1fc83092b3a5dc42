#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kestrel {
namespace {

// Every piece runs once, done() comes in order on the calling thread and
// only after its piece (and every earlier one) has finished, whatever the
// number of workers and however long the pieces take.
TEST(WorkerPool, EachPieceOnceAndDoneInOrderOnTheCallingThread) {
    for (const size_t workers : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        WorkerPool pool(workers);
        constexpr size_t kPieces = 200;
        std::vector<std::atomic<int>> runs(kPieces);
        std::vector<size_t> doneOrder;
        const std::thread::id caller = std::this_thread::get_id();
        bool doneOnCaller = true;
        bool doneAfterWork = true;
        pool.Run(
            kPieces,
            [&](size_t i) {
                // Uneven pieces, so that later ones often finish first.
                if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                runs[i].fetch_add(1);
            },
            [&](size_t i) {
                doneOrder.push_back(i);
                doneOnCaller = doneOnCaller && std::this_thread::get_id() == caller;
                for (size_t j = 0; j <= i; ++j) doneAfterWork = doneAfterWork && runs[j].load() == 1;
            });
        for (size_t i = 0; i < kPieces; ++i) EXPECT_EQ(1, runs[i].load()) << i;
        ASSERT_EQ(kPieces, doneOrder.size());
        for (size_t i = 0; i < kPieces; ++i) EXPECT_EQ(i, doneOrder[i]);
        EXPECT_TRUE(doneOnCaller);
        EXPECT_TRUE(doneAfterWork);
        // The pool takes another job after the first.
        std::atomic<int> second{0};
        pool.Run(5, [&](size_t) { second.fetch_add(1); });
        EXPECT_EQ(5, second.load());
    }
}

// A pool ends whatever its workers are doing: waiting for a job, just
// woken, or not yet started.  A lost wake-up at the end hangs here (the
// test's time limit fails it); one did, now and then, on Windows.
TEST(WorkerPool, PoolsMadeAndEndedInQuickSuccessionAllEnd) {
    std::atomic<int> pieces{0};
    int expected = 0;
    for (int round = 0; round < 3000; ++round) {
        WorkerPool pool(2 + round % 2);
        if (round % 3 == 0) continue;  // ended before any job
        pool.Run(3, [&](size_t) { pieces.fetch_add(1); });
        expected += 3;
    }
    EXPECT_EQ(expected, pieces.load());
}

TEST(WorkerPool, BandsCoverTheRangeOnceInOrder) {
    const struct {
        size_t count;
        size_t pieces;
    } rows[] = {{0, 4}, {1, 4}, {10, 3}, {10, 10}, {10, 40}, {4096, 16}, {7, 0}};
    for (const auto& row : rows) {
        const std::vector<Band> bands = SplitIntoBands(row.count, row.pieces);
        size_t next = 0;
        for (const Band& band : bands) {
            EXPECT_EQ(next, band.first);
            EXPECT_LT(band.first, band.end);
            next = band.end;
        }
        EXPECT_EQ(row.count, next) << row.count << " in " << row.pieces;
    }
}

}  // namespace
}  // namespace kestrel
