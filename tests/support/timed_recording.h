#pragma once
// A recording of the private PulseAudio server's sink, made in this process, whose samples are
// placed on this process's steady clock: what was heard can be measured from a moment the test
// marked (a key press), not only from another sound of the same recording.

#include "support/pulse_server.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

struct pa_simple;

namespace ruvo::testing {

class TimedMonitorRecording {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 48000;

    /// Records the sink's monitor of `server`, its two channels mixed down to one.
    explicit TimedMonitorRecording(const PulseServer &server);
    ~TimedMonitorRecording();
    TimedMonitorRecording(const TimedMonitorRecording &) = delete;
    TimedMonitorRecording &operator=(const TimedMonitorRecording &) = delete;

    /// True once the recorder runs and has placed its samples on the clock (100 ms of them).
    bool waitUntilRecording();
    /// Waits until the recording holds what the sink rendered at `when`; false after `timeout`.
    bool waitUntilRecorded(Clock::time_point when,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Stops the recorder and returns the samples.
    std::vector<float> stop();
    /// The sample that the sink rendered at `when`: the monitor hands over each of the sink's
    /// blocks (5.3 ms) as it renders it, so the answer is exact for a block's last sample and
    /// up to one block late for its first. Negative before the recording began.
    std::int64_t sampleAt(Clock::time_point when) const;

private:
    void record();
    std::int64_t recordedThroughNs() const;

    pa_simple *m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::int64_t> m_frames{0};
    /// The steady-clock time (ns) at which the sink rendered sample 0, as the earliest arrival
    /// of a block bounds it.
    std::atomic<std::int64_t> m_originNs{INT64_MAX};
    std::vector<float> m_samples; // the recorder thread's until stop()
};

} // namespace ruvo::testing
