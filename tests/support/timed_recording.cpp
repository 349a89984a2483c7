/*
 * Records the sink's monitor on a thread of its own and works out when sample 0 was rendered on
 * the steady clock, so that sample indices and clock times convert into each other. The thread and
 * the callers share the samples, the origin and the count of even fragments under m_mutex. Times
 * mean something only once an origin exists, which a successful waitUntilRecording() ensures.
 */
#include "support/timed_recording.h"

#include "support/wait_for.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ruvo::testing {

namespace {

std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kFragmentNs =
    kNsPerSecond * TimedMonitorRecording::kFragment / TimedMonitorRecording::kRate;
/// Arrivals at the sink's pace before the recording counts as running: 100 ms of them.
constexpr std::size_t kSteadyFragments = 20;

} // namespace

TimedMonitorRecording::TimedMonitorRecording(const PulseServer &server)
    : m_server(server.address().toStdString()), m_thread([this] { record(); }) {}

TimedMonitorRecording::~TimedMonitorRecording() {
    stop();
}

void TimedMonitorRecording::record() {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32LE;
    sampleFormat.rate = kRate;
    sampleFormat.channels = 1;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    // Counted in bytes: asks the server for one fragment at a time, since larger deliveries would
    // blur the arrival times.
    attr.fragsize = kFragment * sizeof(float);
    int error = 0;
    pa_simple *stream =
        pa_simple_new(m_server.c_str(), "ruvo-test-recorder", PA_STREAM_RECORD, "test_sink.monitor",
                      "monitor", &sampleFormat, nullptr, &attr, &error);
    if (!stream) {
        m_failed = true;
        return;
    }
    std::vector<float> fragment(kFragment);
    while (!m_stopping) {
        // Blocks until the whole fragment is filled, so m_stopping is noticed only between
        // fragments.
        if (pa_simple_read(stream, fragment.data(), fragment.size() * sizeof(float), &error) < 0) {
            m_failed = true;
            break;
        }
        // Read before taking the lock, so that waiting for a caller does not make the arrival look
        // later.
        const std::int64_t arrived = steadyNowNs();
        std::lock_guard lock(m_mutex);
        m_samples.insert(m_samples.end(), fragment.begin(), fragment.end());
        // A fragment that waited for the sink left the server when its last sample was
        // rendered; one that came at once after another was rendered earlier than it arrived
        // (a burst after a stall) and tells nothing of the time.
        const bool waited = arrived - m_lastArrivalNs >= kFragmentNs / 2;
        m_lastArrivalNs = arrived;
        // One early fragment starts the count again: with 5 ms fragments, gaps of 5, 5 and 1 ms
        // leave it at 0.
        m_evenFragments = waited ? m_evenFragments + 1 : 0;
        if (!waited)
            continue;
        const std::int64_t origin =
            arrived - static_cast<std::int64_t>(m_samples.size()) * kNsPerSecond / kRate;
        // Delays can only make a fragment arrive late, so the smallest origin is the closest. If
        // one second of samples arrives at 10.003 s and two seconds at 11.001 s, the origin moves
        // from 9.003 s to 9.001 s.
        m_originNs = m_haveOrigin ? std::min(m_originNs, origin) : origin;
        m_haveOrigin = true;
    }
    pa_simple_free(stream);
}

bool TimedMonitorRecording::waitUntilRecording() {
    return waitFor(
               [this] {
                   std::lock_guard lock(m_mutex);
                   // A failure ends the wait early, and the check after it turns that into false.
                   return m_failed || m_evenFragments >= kSteadyFragments;
               },
               std::chrono::seconds(10)) &&
           !m_failed;
}

bool TimedMonitorRecording::heardAbove(float threshold) const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_samples.begin(), m_samples.end(),
                       [threshold](float sample) { return std::fabs(sample) > threshold; });
}

std::vector<float> TimedMonitorRecording::stop() {
    m_stopping = true;
    // The destructor calls stop() again after a test has done so; the thread is joined only once.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_samples;
}

std::int64_t TimedMonitorRecording::timeOfSample(std::size_t index) const {
    std::lock_guard lock(m_mutex);
    return m_originNs + static_cast<std::int64_t>(index) * kNsPerSecond / kRate;
}

std::int64_t TimedMonitorRecording::recordedUntilNs() const {
    std::size_t recorded = 0;
    {
        // The lock must end before timeOfSample(), which takes the same mutex.
        std::lock_guard lock(m_mutex);
        recorded = m_samples.size();
    }
    return timeOfSample(recorded);
}

// Negative for a time before the origin, and past the end of the samples for one not yet recorded.
std::int64_t TimedMonitorRecording::sampleAt(Clock::time_point when) const {
    const std::int64_t whenNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    std::lock_guard lock(m_mutex);
    const std::int64_t sinceOrigin = whenNs - m_originNs;
    return sinceOrigin * kRate / kNsPerSecond;
}

bool TimedMonitorRecording::waitUntilRecorded(Clock::time_point when,
                                              std::chrono::milliseconds timeout) {
    const std::int64_t whenNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    return waitFor(
        [&] {
            {
                std::lock_guard lock(m_mutex);
                // Without an origin the recorded time would be computed from nothing measured.
                if (!m_haveOrigin)
                    return false;
            }
            return recordedUntilNs() >= whenNs;
        },
        timeout);
}

} // namespace ruvo::testing
