#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "child_run.h"
#include "support/console_capture.h"

namespace kestrel::testing {

const bool kChildFileSizeLimits = false;

ChildResult RunInChild(const std::function<int32_t()>& body, const ChildLimits& limits) {
    struct Outcome {
        int32_t value = 0;
        std::vector<ConsoleRecord> records;
    };
    // Shared with the thread, which outlives this call when it hangs.
    auto task = std::make_shared<std::packaged_task<Outcome()>>([body] {
        Outcome outcome;
        ConsoleCapture capture;
        outcome.value = body();
        outcome.records = capture.Records();
        return outcome;
    });
    std::future<Outcome> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();

    ChildResult result;
    if (done.wait_for(std::chrono::seconds(limits.seconds)) != std::future_status::ready) {
        // The thread cannot be stopped, and it may hold what later tests
        // need: fail and end here.
        ADD_FAILURE() << "the run did not end within " << limits.seconds << " s";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    try {
        Outcome outcome = done.get();
        result.finished = true;
        result.value = outcome.value;
        result.records = std::move(outcome.records);
    } catch (const std::exception& e) {
        result.ending = std::string("exception: ") + e.what();
    } catch (...) {
        result.ending = "exception";
    }
    return result;
}

}  // namespace kestrel::testing
