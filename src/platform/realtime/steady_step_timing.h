#pragma once
// The sequencer's step wait in real time, as the programs use it.

#include "interfaces/step_timing.h"

namespace ruvo {

/// The steady clock of the standard library for the wait, and sleeps between polls that leave
/// the final fraction of a millisecond to polling, so that a step starts within a few tens of
/// microseconds of its time without spinning. The priority is left as it is.
class SteadyStepTiming : public StepTiming {
public:
    std::optional<std::int64_t> preciseClockUs() override;
    void pollPause(std::int64_t remainingUs) override;
    std::shared_ptr<void> raisePriority() override { return nullptr; }

    /// How long pollPause() sleeps with `remainingUs` still to wait; 0: it only polls.
    static std::int64_t sleepUs(std::int64_t remainingUs);
};

/// The steady wait, and for every playback the best timing priority the system grants to the
/// playing thread, given back when the playback ends.
class RealtimeStepTiming final : public SteadyStepTiming {
public:
    std::shared_ptr<void> raisePriority() override;
};

/// The settings window's wait: the millisecond clock, and a sleep of one millisecond between
/// polls.
class MillisecondSleepStepTiming final : public StepTiming {
public:
    std::optional<std::int64_t> preciseClockUs() override { return std::nullopt; }
    void pollPause(std::int64_t remainingUs) override;
    std::shared_ptr<void> raisePriority() override { return nullptr; }
};

} // namespace ruvo
