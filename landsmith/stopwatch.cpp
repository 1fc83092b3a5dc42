/*
 * Measures elapsed time on a clock that never runs backwards and splits it for display. Start must
 * come before a reading, and Stop freezes it.
 */
#include "landsmith/stopwatch.h"

#include <chrono>
#include <cmath>

namespace kestrel::landsmith {

// 3725 seconds give 1 hour, floor(62.08 - 60) = 2 minutes and 3725 - 120 - 3600 = 5 seconds.
ElapsedTime SplitElapsedSeconds(float seconds) {
    const float hours = std::floor(seconds / 3600.0f);
    const float minutes = std::floor(seconds / 60.0f - hours * 60.0f);
    const float rest = std::floor(seconds - minutes * 60.0f - hours * 3600.0f);
    return {static_cast<int32_t>(hours), static_cast<int32_t>(minutes), static_cast<int32_t>(rest)};
}

float ProcessClockMilliseconds() {
    using Clock = std::chrono::steady_clock;
    // The first call sets the origin, which keeps values small: a float holds whole milliseconds
    // exactly up to 2^24, about 4.6 hours.
    static const Clock::time_point origin = Clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin);
    return static_cast<float>(elapsed.count());
}

void Stopwatch::Start() {
    start_ = ProcessClockMilliseconds();
    running_ = true;
}

void Stopwatch::Stop() {
    stop_ = ProcessClockMilliseconds();
    running_ = false;
}

float Stopwatch::ElapsedSeconds() const {
    const float stop = running_ ? ProcessClockMilliseconds() : stop_;
    return (stop - start_) / 1000.0f;
}

}  // namespace kestrel::landsmith
