#pragma once
// A recording of a private PulseAudio server's monitor that knows when each sample was
// rendered: the test's own record stream (libpulse-simple, 5 ms fragments) on a thread that
// notes the steady time at which every fragment arrives. A fragment leaves the server as soon
// as its last sample is rendered, so the earliest arrival of any fragment, less the samples
// before its end, is the steady time of sample 0 (the lower envelope, within the transfer's
// fraction of a millisecond). A stop's time can then be marked in the recording to the
// millisecond, whatever the latency of the sink and of the recorder.

#include "support/pulse_server.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ruvo::testing {

class TimedMonitorRecording {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 48000;
    /// Samples per fragment: 5 ms.
    static constexpr int kFragment = kRate / 200;

    /// Starts recording the server's monitor, one channel (the sink's two mixed down).
    explicit TimedMonitorRecording(const PulseServer &server);
    ~TimedMonitorRecording();
    TimedMonitorRecording(const TimedMonitorRecording &) = delete;
    TimedMonitorRecording &operator=(const TimedMonitorRecording &) = delete;

    /// True once samples arrive at the sink's pace (fragments 5 ms apart for 100 ms); false
    /// when the recorder did not connect or nothing came within 10 s.
    bool waitUntilRecording();
    /// True once a sample above `threshold` has arrived since the recording began.
    bool heardAbove(float threshold) const;
    /// The steady time up to which the sink's output has been recorded, ns.
    std::int64_t recordedUntilNs() const;
    /// Stops the recording and returns its samples.
    std::vector<float> stop();
    /// The steady time (std::chrono::steady_clock, ns) at which sample `index` was rendered.
    std::int64_t timeOfSample(std::size_t index) const;
    /// The sample rendered at `when`; negative before the recording began.
    std::int64_t sampleAt(Clock::time_point when) const;
    /// Waits until the recording holds what the sink rendered at `when`; false after `timeout`.
    bool waitUntilRecorded(Clock::time_point when,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    void record();

    std::string m_server;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    /// Steady time of sample 0 on the lower envelope of the arrivals, once one has come.
    std::int64_t m_originNs = 0;
    bool m_haveOrigin = false;
    std::size_t m_evenFragments = 0; ///< arrivals in a row at the sink's pace
    std::int64_t m_lastArrivalNs = 0;
    /// Last: the recording thread starts once every member it reads has been made.
    std::thread m_thread;
};

} // namespace ruvo::testing
