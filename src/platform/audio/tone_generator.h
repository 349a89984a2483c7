#pragma once
// The speaker's tone as a sample source: a band-limited square wave (the odd harmonics below
// the Nyquist limit, so high notes do not alias) with a short fade at both ends.
//
// Tones are placed on the output's timeline in the order they are handed over. A tone handed
// over while the one before is still to be rendered starts at that one's last sample, so
// consecutive tones abut (each fades out as the next fades in: no click, no gap); one handed
// over with a rest starts that many frames after the last one's end, while that frame is still
// to come, so that a pause lasts its frames and not the time its caller slept; any other
// starts one constant latency after the time it was asked for (AudioBlock::leadFrames), or at
// the next frame rendered when it carries no time.
//
// Two tones at a time: one sounding, the next waiting. The window thread prepares a tone in a
// free slot and hands it over with a sequence number; the audio thread places it, reports where,
// and reports when it has rendered the last sample. The threads share only the atomics below,
// and the slots' wave tables, which the window thread writes only while a slot is free.

#include "platform/audio/audio_source.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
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
    /// The time of a tone that starts at the next frame rendered.
    static constexpr std::int64_t kAtOnce = std::numeric_limits<std::int64_t>::min();
    /// The rest of a tone that does not follow the last one after a rest.
    static constexpr std::int64_t kNoRest = -1;

    ToneGenerator();

    /// True when `hz` can sound at `sampleRate`: from kMinHz up to the Nyquist limit.
    static bool canSound(int hz, int sampleRate);

    /// Window thread: hands over a tone of `hz` hertz and `frames` frames at `sampleRate`,
    /// asked for at steady time `askedNs` (nanoseconds; kAtOnce: at the next frame), to start
    /// `restFrames` frames of silence after the last tone's end (kNoRest: placed by its time).
    /// Returns its sequence number, or 0 when two tones are still handed over or sounding
    /// (then nothing is handed over).
    std::uint64_t start(int hz, std::int64_t frames, int sampleRate, std::int64_t askedNs = kAtOnce,
                        std::int64_t restFrames = kNoRest);
    /// Window thread: asks the audio thread to drop tone `seq` if it has not begun to sound.
    void cancel(std::uint64_t seq);
    /// Window thread: asks the audio thread to end tone `seq` now, with the fade-out; one that
    /// has not begun to sound is dropped.
    void cut(std::uint64_t seq);
    /// Sequence number of the last tone the audio thread placed on the timeline.
    std::uint64_t begun() const { return m_placedSeq.load(std::memory_order_acquire); }
    /// Timeline frame where tone `seq` starts; valid once begun() >= seq, until the tone two
    /// after it is handed over.
    std::int64_t startFrame(std::uint64_t seq) const;
    /// Steady time (nanoseconds) when tone `seq`'s end is due on `timeline`: one latency of
    /// `leadFrames` before its last frame is rendered; valid as startFrame() is.
    std::int64_t endDueNs(std::uint64_t seq, const AudioTimeline &timeline,
                          std::int64_t leadFrames) const;
    /// Sequence number of the last tone the audio thread finished or dropped.
    std::uint64_t finished() const { return m_finishedSeq.load(std::memory_order_acquire); }
    /// True when no tone is handed over or sounding.
    bool idle() const { return finished() == m_requestSeq.load(std::memory_order_relaxed); }

    void render(const AudioBlock &block) override;
    /// Offline: the next `frames` frames after the ones rendered before, at `sampleRate`.
    void render(float *out, int frames, int sampleRate);

private:
    struct Slot {
        std::vector<float> table; // one period of the band-limited square, kTableSize + 1
        int hz = 0;
        std::int64_t frames = 0;
        std::int64_t askedNs = kAtOnce;
        std::int64_t restFrames = kNoRest;
        std::atomic<std::int64_t> startFrame{0};
    };

    void buildTable(std::vector<float> &table, int hz, int sampleRate) const;
    /// Audio thread: places tone `seq` at or after `frame`; false when it was cancelled.
    bool place(std::uint64_t seq, std::int64_t frame, const AudioBlock &block);
    /// Audio thread: the first frame of a tone handed over when `frame` is the next rendered.
    std::int64_t startOf(const Slot &slot, std::int64_t frame, const AudioBlock &block) const;
    /// Audio thread: renders the tone in progress from `frame` up to `end`; returns where it
    /// stopped (its end, or `end`).
    std::int64_t renderActive(const AudioBlock &block, std::int64_t frame, std::int64_t end);
    float envelope(std::int64_t fadeFrames) const;
    Slot &slotOf(std::uint64_t seq) { return m_slots[seq % m_slots.size()]; }
    const Slot &slotOf(std::uint64_t seq) const { return m_slots[seq % m_slots.size()]; }

    static constexpr int kTableSize = 4096;
    std::vector<float> m_sine; // one period of a sine, for building tables
    std::array<Slot, 2> m_slots;

    // Handed over by the window thread.
    std::atomic<std::uint64_t> m_requestSeq{0};
    std::atomic<std::uint64_t> m_cancelSeq{0};
    std::atomic<std::uint64_t> m_cutSeq{0};
    // Reported by the audio thread.
    std::atomic<std::uint64_t> m_placedSeq{0};
    std::atomic<std::uint64_t> m_finishedSeq{0};

    // Audio thread only.
    std::int64_t m_offlineFrame = 0; // the next frame of an offline render
    std::int64_t m_previousEnd = std::numeric_limits<std::int64_t>::min();
    std::int64_t m_start = 0;    // the tone in progress: its first frame,
    std::int64_t m_length = 0;   // its length,
    std::int64_t m_position = 0; // and the frames of it rendered
    double m_phase = 0.0;
    bool m_cutApplied = false;
};

} // namespace ruvo
