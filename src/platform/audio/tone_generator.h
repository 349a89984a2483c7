#pragma once
// The speaker's tone as a sample source: a band-limited square wave (the odd harmonics below
// the Nyquist limit, so high notes do not alias) with a short fade at both ends.
//
// One tone at a time. The window thread prepares a tone and hands it over with a sequence
// number; the audio thread starts it at its next callback, records when, and reports when it
// has rendered the last sample. The two threads share only the atomics below, and the wave
// table, which the window thread writes only while no tone is handed over or sounding.

#include "platform/audio/audio_source.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace ruvo {

class ToneGenerator final : public AudioSource {
public:
    /// Lowest frequency in hertz that sounds, as on the PC speaker.
    static constexpr int kMinHz = 37;
    /// Fade in and out, milliseconds.
    static constexpr double kFadeMs = 4.0;
    /// Peak level of the wave, 0 to 1: a melody of tones is as loud (EBU R128) as the same
    /// melody on the built-in synthesizer (see SynthRenderer::kGain).
    static constexpr float kLevel = 0.046f;

    ToneGenerator();

    /// True when `hz` can sound at `sampleRate`: from kMinHz up to the Nyquist limit.
    static bool canSound(int hz, int sampleRate);

    /// Window thread: hands over a tone of `hz` hertz and `frames` frames at `sampleRate`.
    /// Returns its sequence number, or 0 when the previous tone has not been finished or
    /// dropped by the audio thread yet (then nothing is handed over).
    std::uint64_t start(int hz, std::int64_t frames, int sampleRate);
    /// Window thread: asks the audio thread to drop tone `seq` if it has not begun yet.
    void cancel(std::uint64_t seq);
    /// Window thread: asks the audio thread to end tone `seq` now, with the fade-out; one that
    /// has not begun is dropped.
    void cut(std::uint64_t seq);
    /// Sequence number of the last tone the audio thread began to render.
    std::uint64_t begun() const { return m_begunSeq.load(std::memory_order_acquire); }
    /// Sequence number of the last tone the audio thread finished or dropped.
    std::uint64_t finished() const { return m_finishedSeq.load(std::memory_order_acquire); }
    /// True when no tone is handed over or sounding.
    bool idle() const { return finished() == m_requestSeq.load(std::memory_order_relaxed); }
    /// Steady-clock time in nanoseconds when the last begun tone was rendered first.
    std::int64_t begunAtNs() const { return m_begunAtNs.load(std::memory_order_acquire); }

    void render(float *out, int frames, int sampleRate) override;

private:
    void buildTable(int hz, int sampleRate);
    void beginPending();
    float envelope(std::int64_t fadeFrames) const;

    static constexpr int kTableSize = 4096;
    std::vector<float> m_sine;  // one period of a sine, for building tables
    std::vector<float> m_table; // one period of the band-limited square, kTableSize + 1

    // Handed over by the window thread.
    std::atomic<std::uint64_t> m_requestSeq{0};
    std::atomic<std::uint64_t> m_cancelSeq{0};
    std::atomic<std::uint64_t> m_cutSeq{0};
    std::atomic<int> m_requestHz{0};
    std::atomic<std::int64_t> m_requestFrames{0};
    // Reported by the audio thread.
    std::atomic<std::uint64_t> m_begunSeq{0};
    std::atomic<std::uint64_t> m_finishedSeq{0};
    std::atomic<std::int64_t> m_begunAtNs{0};

    // Audio thread only.
    std::uint64_t m_activeSeq = 0;
    int m_hz = 0;
    double m_phase = 0.0;
    std::int64_t m_position = 0;
    std::int64_t m_length = 0;
    bool m_cutApplied = false;
};

} // namespace ruvo
