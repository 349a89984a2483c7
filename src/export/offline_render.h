#pragma once
// The offline render of a recorded performance, block by block into a sink: the mix of the
// same sources the live output mixes (the speaker's tones through the tone generator, MIDI
// through the built-in synthesizer's timed source), pulled from an AudioMixer as the audio
// callback pulls it, into a file instead of a device. Its blocks are kBlockFrames long, then
// tailBlockFrames() in the release tail, whatever renders them, so two renders of a
// performance give their sinks the same blocks.

#include "export/performance.h"
#include "export/sung_melody.h"
#include "interfaces/problem.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ruvo {

class AudioMixer;
class AudioSource;

/// Where a render puts its stereo frames.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    /// False when the frames could not be taken.
    virtual bool write(const float *frames, std::int64_t count) = 0;
    /// The blocks from now on are the release tail, after every note was released.
    virtual void beginTail() {}
};

/// The highest magnitude among `count` samples.
float peakOf(const float *samples, std::size_t count);

/// Renders a performance block by block from its mix into the sink; the release tail ends
/// below `tailFloor`.
class OfflineRenderer {
public:
    OfflineRenderer(FrameSink &sink, int sampleRate, const Performance &performance,
                    const std::function<void(double)> &progress,
                    const std::function<bool()> &cancelled, float tailFloor);
    ~OfflineRenderer();
    OfflineRenderer(const OfflineRenderer &) = delete;
    OfflineRenderer &operator=(const OfflineRenderer &) = delete;

    /// True once the user cancelled the render.
    bool cancelled() const { return m_cancelled && m_cancelled(); }

    std::int64_t frameAt(std::uint32_t ms) const {
        return static_cast<std::int64_t>(ms) * m_rate / 1000;
    }
    int sampleRate() const { return m_rate; }
    /// Frames of one block of the release tail (50 ms).
    int tailBlockFrames() const { return m_rate / 20; }

    /// The mix the render pulls its blocks from: the caller adds the sources.
    AudioMixer &mixer() { return *m_mixer; }

    /// Renders the mix up to frame `until`; false when the sink fails or the render was
    /// cancelled.
    bool renderUntil(std::int64_t until);

    /// Renders tail blocks until one stays below the tail floor, at most `maxFrames`.
    bool renderTail(std::int64_t maxFrames);

    std::int64_t frame() const { return m_frame; }

    /// Frames of a block before the tail.
    static constexpr int kBlockFrames = 1024;

private:
    void reportProgress();

    FrameSink &m_sink;
    int m_rate;
    std::unique_ptr<AudioMixer> m_mixer;
    std::vector<float> m_block;
    std::int64_t m_totalFrames;
    const std::function<void(double)> &m_progress;
    const std::function<bool()> &m_cancelled;
    float m_tailFloor;
    std::int64_t m_frame = 0;
    double m_lastReported = 0.0;
};

/// The speaker's tones of `performance`, as they sounded.
bool renderSpeaker(const Performance &performance, OfflineRenderer &renderer);

/// The MIDI messages of `performance` through the synthesizer with `soundFont`, on `threads`
/// threads at most (see synth_render.h; 0: synthThreadsFor the performance's length); after
/// the end every note is released and the tail follows. False with `error` set when the
/// synthesizer cannot start.
bool renderMidi(const Performance &performance, OfflineRenderer &renderer, const QString &soundFont,
                int threads, Problem *error);

/// The voice of `sung` singing in the renderer's mix while this lives.
class VoiceInMix {
public:
    /// Throws std::system_error when the system gives no thread to render the voice on.
    VoiceInMix(OfflineRenderer &renderer, const SungPart &sung);
    ~VoiceInMix();
    VoiceInMix(const VoiceInMix &) = delete;
    VoiceInMix &operator=(const VoiceInMix &) = delete;

    /// The frame after which the voice is silent.
    std::int64_t lastFrame() const { return m_lastFrame; }

private:
    OfflineRenderer &m_renderer;
    std::shared_ptr<AudioSource> m_source;
    std::int64_t m_lastFrame = 0;
};

/// Longest release tail after the end of a run, milliseconds.
inline constexpr int kMaxTailMs = 8000;

} // namespace ruvo
