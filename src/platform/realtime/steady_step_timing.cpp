#include "platform/realtime/steady_step_timing.h"

#include "platform/realtime/timing_priority.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ruvo {

std::optional<std::int64_t> SteadyStepTiming::preciseClockUs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

std::int64_t SteadyStepTiming::sleepUs(std::int64_t remainingUs) {
    // A sleep overshoots by the kernel's timer slack (about 50 us) and the wake-up; the last
    // stretch is left to polling, and no sleep is long enough to delay a window event
    // noticeably.
    constexpr std::int64_t kPollOnlyUs = 100;
    constexpr std::int64_t kLongestSleepUs = 2000;
    return remainingUs > kPollOnlyUs ? std::min(remainingUs - kPollOnlyUs, kLongestSleepUs) : 0;
}

void SteadyStepTiming::pollPause(std::int64_t remainingUs) {
    if (const std::int64_t sleep = sleepUs(remainingUs); sleep > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(sleep));
}

std::shared_ptr<void> RealtimeStepTiming::raisePriority() {
    return raiseTimingPriority().restore;
}

void MillisecondSleepStepTiming::pollPause(std::int64_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace ruvo
