#include "core/worker_pool.h"

#include <new>
#include <system_error>

namespace kestrel {

std::vector<Band> SplitIntoBands(size_t count, size_t pieces) {
    std::vector<Band> bands;
    if (count == 0) return bands;
    if (pieces == 0) pieces = 1;
    if (pieces > count) pieces = count;
    for (size_t k = 0; k < pieces; ++k) bands.push_back({count * k / pieces, count * (k + 1) / pieces});
    return bands;
}

WorkerPool::WorkerPool(size_t workers) {
    // One worker adds nothing over the calling thread.
    if (workers <= 1) return;
    for (size_t k = 0; k < workers; ++k) {
        // Where the system has no thread (or memory) to spare, the run goes
        // on with the workers it got, or on the calling thread alone.
        try {
            workers_.reserve(workers);
            workers_.emplace_back([this] { WorkerLoop(); });
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::WorkerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || (work_ != nullptr && next_ < count_); });
        if (stopping_) return;
        const size_t piece = next_++;
        const std::function<void(size_t)>& work = *work_;
        lock.unlock();
        work(piece);
        lock.lock();
        pieceDone_[piece] = 1;
        finished_.notify_all();
    }
}

void WorkerPool::Run(size_t count, const std::function<void(size_t)>& work,
                     const std::function<void(size_t)>& done) {
    Start(count, work);
    Finish(done);
}

void WorkerPool::Start(size_t count, std::function<void(size_t)> work) {
    // A job left started is finished first: the workers hold one at a time.
    if (started_) Finish();
    std::unique_lock lock(mutex_);
    job_ = std::move(work);
    started_ = true;
    pieceDone_.assign(count, 0);
    count_ = count;
    next_ = 0;
    if (workers_.empty()) return;  // Finish does the work, in order
    work_ = &job_;
    wake_.notify_all();
}

void WorkerPool::Finish(const std::function<void(size_t)>& done) {
    std::unique_lock lock(mutex_);
    if (!started_) return;
    const size_t count = count_;
    for (size_t i = 0; i < count; ++i) {
        if (workers_.empty()) {
            lock.unlock();
            job_(i);
            lock.lock();
        } else {
            finished_.wait(lock, [this, i] { return pieceDone_[i] != 0; });
        }
        if (done) {
            lock.unlock();
            done(i);
            lock.lock();
        }
    }
    work_ = nullptr;
    count_ = 0;
    started_ = false;
    job_ = nullptr;
}

}  // namespace kestrel
