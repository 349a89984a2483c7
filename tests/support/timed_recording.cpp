#include "support/timed_recording.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstdio>

namespace ruvo::testing {

namespace {

/// Frames a read asks for: less than one of the sink's blocks, so that each block is read as
/// soon as it arrives.
constexpr int kReadFrames = 128;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               TimedMonitorRecording::Clock::now().time_since_epoch())
        .count();
}

std::int64_t framesNs(std::int64_t frames) {
    return frames * 1'000'000'000 / TimedMonitorRecording::kRate;
}

} // namespace

TimedMonitorRecording::TimedMonitorRecording(const PulseServer &server) {
    if (!server.started())
        return;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = kReadFrames * sizeof(float);
    const QByteArray address = server.address().toUtf8();
    int error = 0;
    m_stream =
        pa_simple_new(address.constData(), "ruvo tests", PA_STREAM_RECORD, "test_sink.monitor",
                      "timed recording", &spec, nullptr, &attributes, &error);
    if (!m_stream) {
        std::fprintf(stderr, "timed recording: %s\n", pa_strerror(error));
        return;
    }
    m_samples.reserve(static_cast<std::size_t>(60 * kRate));
    m_thread = std::thread([this] { record(); });
}

TimedMonitorRecording::~TimedMonitorRecording() {
    stop();
    if (m_stream)
        pa_simple_free(m_stream);
}

void TimedMonitorRecording::record() {
    float block[kReadFrames];
    while (!m_stopping.load(std::memory_order_relaxed)) {
        int error = 0;
        if (pa_simple_read(m_stream, block, sizeof block, &error) < 0)
            return;
        const std::int64_t arrived = nowNs();
        m_samples.insert(m_samples.end(), block, block + kReadFrames);
        const std::int64_t frames = m_frames.load(std::memory_order_relaxed) + kReadFrames;
        // The block's last sample was rendered at the latest when it arrived; the earliest
        // arrival, counted back by the frames before it, is the nearest bound of sample 0.
        const std::int64_t origin = arrived - framesNs(frames);
        if (origin < m_originNs.load(std::memory_order_relaxed))
            m_originNs.store(origin, std::memory_order_relaxed);
        m_frames.store(frames, std::memory_order_release);
    }
}

std::int64_t TimedMonitorRecording::recordedThroughNs() const {
    const std::int64_t frames = m_frames.load(std::memory_order_acquire);
    return frames == 0 ? INT64_MIN : m_originNs.load(std::memory_order_relaxed) + framesNs(frames);
}

bool TimedMonitorRecording::waitUntilRecording() {
    if (!m_thread.joinable())
        return false;
    return waitUntilRecorded(Clock::now() + std::chrono::milliseconds(100));
}

bool TimedMonitorRecording::waitUntilRecorded(Clock::time_point when,
                                              std::chrono::milliseconds timeout) {
    const std::int64_t wanted =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const Clock::time_point giveUp = Clock::now() + timeout;
    while (m_thread.joinable() && recordedThroughNs() < wanted) {
        if (Clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_thread.joinable();
}

std::vector<float> TimedMonitorRecording::stop() {
    if (m_thread.joinable()) {
        m_stopping.store(true);
        m_thread.join(); // the monitor delivers a block every few milliseconds
    }
    return m_samples;
}

std::int64_t TimedMonitorRecording::sampleAt(Clock::time_point when) const {
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count() -
        m_originNs.load(std::memory_order_relaxed);
    return ns * kRate / 1'000'000'000;
}

} // namespace ruvo::testing
