// A small pool of worker threads for the tools' heavy loops.  Work is split
// into numbered pieces that do not depend on each other; results go into
// slots of their own, so the output is the same for any number of workers.
// What must happen in order (progress lines, writing files) is done by the
// calling thread, piece after piece, through the `done` callback.
//
// A program makes one pool for its run, sized by its front door, and hands
// it down in the RunContext; a pool of one worker runs everything on the
// calling thread, as a single-threaded program would.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrel {

class WorkerPool {
public:
    explicit WorkerPool(size_t workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    size_t Workers() const { return workers_.empty() ? 1 : workers_.size(); }

    // Runs work(i) for every i in [0, count) on the workers.  done(i), when
    // given, runs on the calling thread for i = 0, 1, 2, ... in that order,
    // each as soon as pieces 0 to i are finished.  Returns when every piece
    // is done.  Pieces must not throw, and must not call Run themselves;
    // one thread at a time calls Run.
    void Run(size_t count, const std::function<void(size_t)>& work,
             const std::function<void(size_t)>& done = nullptr);

    // Run in two halves, so that the calling thread can go on with other
    // work meanwhile: Start hands the pieces to the workers (with one
    // worker it only keeps them), Finish waits for them and calls done in
    // order.  One job at a time: every Start is followed by its Finish
    // before the next Start or Run.
    void Start(size_t count, std::function<void(size_t)> work);
    void Finish(const std::function<void(size_t)>& done = nullptr);
    bool Started() const { return started_; }

private:
    void WorkerLoop();

    // Plain threads and condition variables: the stop tokens of jthread
    // with condition_variable_any can wait for ever on MinGW's C++ library,
    // whose semaphores may miss a wake-up (now and then a pool never ended).
    std::mutex mutex_;
    std::condition_variable wake_;          // workers: a job or stop
    std::condition_variable finished_;      // caller: a piece finished
    std::function<void(size_t)> job_;       // the started job's work
    bool started_ = false;
    const std::function<void(size_t)>* work_ = nullptr;
    size_t count_ = 0;
    size_t next_ = 0;                       // next piece to hand out
    std::vector<char> pieceDone_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Splits [0, count) into about pieces ranges of consecutive indices, for
// loops whose single steps are too small to be pieces of their own.
struct Band {
    size_t first;
    size_t end;
};
std::vector<Band> SplitIntoBands(size_t count, size_t pieces);

}  // namespace kestrel
