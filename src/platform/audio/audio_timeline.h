#pragma once
// The audio output's sample clock. The callback counts the frames it has rendered; each
// callback also tells when it ran, and from those times the timeline keeps the moment of the
// steady clock that frame 0 belongs to (its origin). A frame's time is origin + frame / rate.
//
// A callback runs when the sink has room, never before: the origin follows the earliest
// callbacks from the first one that had to wait for room (the ones before it fill the sink's
// queue before it plays) (the lower envelope of "start time less first frame / rate"), so every
// callback's first frame is at or before the frame due at its start, and one that renders F frames
// never renders past the frame due F frames after it began. Something asked for at time t and
// placed at frameAt(t) + L, with L at least one callback's frames, is therefore never late, and is
// heard one constant latency after t. After a stall (a server that stopped pulling for a
// while), the origin moves on to the callbacks' new times.
//
// The audio thread writes, any thread reads; they share only atomics.

#include <atomic>
#include <cstdint>

namespace ruvo {

class AudioTimeline {
public:
    /// Steady-clock nanoseconds (std::chrono::steady_clock), the clock the timeline maps.
    static std::int64_t steadyNowNs();

    /// Audio thread: a callback of `frames` frames starts at steady time `nowNs` at
    /// `sampleRate`. Returns the timeline frame of its first frame (the frames rendered before
    /// it).
    std::int64_t beginCallback(std::int64_t nowNs, int frames, int sampleRate);
    /// Audio thread: the callback rendered `frames` frames.
    void endCallback(int frames);

    /// True once a callback has begun: before, frameAt() and timeOfFrame() mean nothing.
    bool running() const { return m_running.load(std::memory_order_acquire); }
    /// True once a callback has waited for room in the sink's queue: from then on the origin
    /// is the sink's.
    bool anchored() const { return m_anchored.load(std::memory_order_acquire); }
    /// Frames the callbacks have rendered so far: the first frame not yet rendered.
    std::int64_t renderedFrames() const { return m_rendered.load(std::memory_order_acquire); }
    /// Sample rate of the callbacks, frames per second (0 before the first).
    int sampleRate() const { return m_rate.load(std::memory_order_acquire); }
    /// Steady time of frame 0, nanoseconds.
    std::int64_t originNs() const { return m_originNs.load(std::memory_order_acquire); }

    /// The frame due at steady time `ns`: round((ns - origin) * rate), framesIn(ns - origin).
    std::int64_t frameAt(std::int64_t ns) const;
    /// The frames in `ns` nanoseconds at `sampleRate`, rounded: what frameAt() counts, which an
    /// offline render takes for the frame of a time recorded from its start.
    static std::int64_t framesIn(std::int64_t ns, int sampleRate);
    /// The steady time of `frame`, nanoseconds.
    std::int64_t timeOfFrame(std::int64_t frame) const;

    /// How fast the origin may rise between two early callbacks, parts per million: enough to
    /// follow a sink whose clock runs slower than the steady clock, far below anything heard.
    static constexpr std::int64_t kRisePpm = 100;
    /// Callbacks later than the origin by more than this for a whole window mean a stall: the
    /// origin moves to the window's earliest callback.
    static constexpr std::int64_t kStallNs = 5'000'000;
    static constexpr std::int64_t kWindowNs = 500'000'000;

private:
    // Audio thread only.
    std::int64_t m_lastCallbackNs = 0;
    std::int64_t m_windowStartNs = 0;
    std::int64_t m_windowEarliestNs = 0;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_anchored{false};
    std::atomic<std::int64_t> m_rendered{0};
    std::atomic<int> m_rate{0};
    std::atomic<std::int64_t> m_originNs{0};
};

} // namespace ruvo
