#pragma once
// How the sequencer waits between two steps in real time: a clock finer than the sound
// services' milliseconds, a pause between clock polls, and the scheduling priority of the
// playing thread. Without one the wait polls the millisecond clock without pause, which is
// what runs on a virtual clock want.

#include <cstdint>
#include <memory>
#include <optional>

namespace ruvo {

class StepTiming {
public:
    virtual ~StepTiming() = default;

    /// A monotonic clock finer than the millisecond clock, in microseconds, so that the step
    /// period does not wander with the phase of the millisecond ticks; nullopt when there is
    /// none (the wait then reads the sound services' millisecond clock). Each object answers
    /// always or never.
    virtual std::optional<std::int64_t> preciseClockUs() = 0;

    /// Runs between two clock polls of the step wait, after the yield, with the microseconds
    /// still to wait (more than 0). A short sleep here keeps the processor free.
    virtual void pollPause(std::int64_t remainingUs) = 0;

    /// Runs before the first poll pause of a playback; what it returns is held until the
    /// outermost playback returns, so a raised scheduling priority covers the waits and the
    /// steps of the playback and nothing after it. Null: nothing to give back.
    virtual std::shared_ptr<void> raisePriority() = 0;
};

} // namespace ruvo
