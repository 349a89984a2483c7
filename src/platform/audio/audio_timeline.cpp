/*
 * Converts between output frames and steady-clock time through one origin, which it fits to the
 * start times of callbacks. Each beginCallback is paired with an endCallback on the audio thread,
 * since the first reads the frame count that the second advances. The conversions use the origin
 * and rate that the latest callback stored.
 */
#include "platform/audio/audio_timeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ruvo {

namespace {

constexpr double kNsPerSecond = 1e9;

} // namespace

std::int64_t AudioTimeline::steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t AudioTimeline::beginCallback(std::int64_t nowNs, int frames, int sampleRate) {
    const std::int64_t first = m_rendered.load(std::memory_order_relaxed);
    const double rate = std::max(1, sampleRate);
    const auto offsetNs =
        static_cast<std::int64_t>(std::llround(static_cast<double>(first) * kNsPerSecond / rate));
    // The origin this callback alone would give: starting at 5 s with 48000 frames rendered at
    // 48000 Hz, it gives 4 s.
    const std::int64_t candidate = nowNs - offsetNs;
    const bool running = m_running.load(std::memory_order_relaxed);
    // The callbacks that fill the sink's queue before it starts to play follow each other at
    // once; the first one that waits for room is the first that the sink's clock times.
    const bool waited =
        running && nowNs - m_lastCallbackNs >= std::llround(frames * kNsPerSecond / rate / 2);
    std::int64_t origin = m_originNs.load(std::memory_order_relaxed);
    // The first callback sets a provisional origin and stays unanchored, as running is still
    // false. At 128 frames and 48000 Hz, a later gap of about 1.33 ms, half a period, counts as
    // waiting and anchors.
    if (!running || (!anchored() && waited)) {
        origin = candidate;
        m_anchored.store(running, std::memory_order_release);
        m_windowStartNs = nowNs;
        m_windowEarliestNs = candidate;
    } else {
        const std::int64_t rise = (nowNs - m_lastCallbackNs) * kRisePpm / 1'000'000;
        // An early callback pulls the origin down at once; a late one lifts it by 1000 ns at most
        // after a 10 ms gap.
        origin = std::min(origin + std::max<std::int64_t>(0, rise), candidate);
        m_windowEarliestNs = std::min(m_windowEarliestNs, candidate);
        if (nowNs - m_windowStartNs >= kWindowNs) {
            // One callback near the origin within the window is enough to prevent this jump.
            if (m_windowEarliestNs - origin > kStallNs)
                origin = m_windowEarliestNs;
            m_windowStartNs = nowNs;
            m_windowEarliestNs = candidate;
        }
    }
    m_lastCallbackNs = nowNs;
    m_rate.store(sampleRate, std::memory_order_relaxed);
    m_originNs.store(origin, std::memory_order_release);
    // Stored last, so a reader that sees running true also finds a rate and an origin.
    m_running.store(true, std::memory_order_release);
    return first;
}

void AudioTimeline::endCallback(int frames) {
    m_rendered.fetch_add(frames, std::memory_order_acq_rel);
}

std::int64_t AudioTimeline::frameAt(std::int64_t ns) const {
    // A time before the origin gives a negative frame.
    return framesIn(ns - originNs(), sampleRate());
}

std::int64_t AudioTimeline::framesIn(std::int64_t ns, int sampleRate) {
    const double rate = sampleRate;
    return std::llround(static_cast<double>(ns) * rate / kNsPerSecond);
}

std::int64_t AudioTimeline::timeOfFrame(std::int64_t frame) const {
    // The rate is 0 before the first callback; the floor of 1 avoids dividing by it.
    const double rate = std::max(1, sampleRate());
    return originNs() + std::llround(static_cast<double>(frame) * kNsPerSecond / rate);
}

} // namespace ruvo
