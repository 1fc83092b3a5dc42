// The build's stopwatch: single-precision milliseconds of the process clock,
// and the split of an elapsed time into the hours, minutes and seconds of
// the closing time line.
#pragma once

#include <cstdint>

namespace kestrel::landsmith {

struct ElapsedTime {
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
};

// hours = floor(s / 3600), minutes = floor(s / 60 - 60 h),
// seconds = floor(s - 60 m - 3600 h), in single precision.
ElapsedTime SplitElapsedSeconds(float seconds);

// Milliseconds since the process clock started, in single precision.
float ProcessClockMilliseconds();

class Stopwatch {
public:
    void Start();
    void Stop();
    // (stop - start) / 1000; while running the current clock stands in for
    // the stop time.
    float ElapsedSeconds() const;
    bool Running() const { return running_; }

private:
    bool running_ = false;
    float start_ = 0.0f;
    float stop_ = 0.0f;
};

}  // namespace kestrel::landsmith
