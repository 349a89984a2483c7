#pragma once
// The offline render of a recorded performance, block by block into a sink: the speaker's
// tones through the tone generator, MIDI through the built-in synthesizer (several instances
// at once, mixed). The blocks end at every event of the performance and every kBlockFrames
// frames between, whatever renders them, so two renders of a performance give their sinks the
// same blocks.

#include "export/performance.h"
#include "export/synth_parts.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace ruvo {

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

/// Renders a performance block by block into the sink; the release tail ends below
/// `tailFloor`.
class OfflineRenderer {
public:
    OfflineRenderer(FrameSink &sink, int sampleRate, const Performance &performance,
                    const std::function<void(double)> &progress,
                    const std::function<bool()> &cancelled, float tailFloor);

    /// True once the user cancelled the render.
    bool cancelled() const { return m_cancelled && m_cancelled(); }

    std::int64_t frameAt(std::uint32_t ms) const {
        return static_cast<std::int64_t>(ms) * m_rate / 1000;
    }
    int sampleRate() const { return m_rate; }
    /// Frames of one block of the release tail (50 ms).
    int tailBlockFrames() const { return m_rate / 20; }

    /// Renders with `source` (which adds its sound to a silent block) up to frame `until`;
    /// false when the sink fails or the render was cancelled.
    template <typename Source> bool renderUntil(std::int64_t until, Source &&source) {
        while (m_frame < until) {
            if (cancelled())
                return false;
            const int n = static_cast<int>(std::min<std::int64_t>(kBlockFrames, until - m_frame));
            std::fill(m_block.begin(), m_block.end(), 0.0f);
            source(m_block.data(), n);
            if (!m_sink.write(m_block.data(), n))
                return false;
            m_frame += n;
            reportProgress();
        }
        return true;
    }

    /// Renders tail blocks until one stays below the tail floor, at most `maxFrames`.
    template <typename Source> bool renderTail(std::int64_t maxFrames, Source &&source) {
        m_sink.beginTail();
        const std::int64_t stop = m_frame + maxFrames;
        const int n = tailBlockFrames();
        std::vector<float> block(static_cast<std::size_t>(2 * n));
        while (m_frame < stop) {
            if (cancelled())
                return false;
            std::fill(block.begin(), block.end(), 0.0f);
            source(block.data(), n);
            if (!m_sink.write(block.data(), n))
                return false;
            m_frame += n;
            if (peakOf(block.data(), block.size()) < m_tailFloor)
                break;
        }
        return true;
    }

    std::int64_t frame() const { return m_frame; }

private:
    static constexpr int kBlockFrames = kRenderFrames;

    void reportProgress();

    FrameSink &m_sink;
    int m_rate;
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

/// The MIDI messages of `performance` through the synthesizer with `soundFont`, on at most
/// `synthesizers` instances at once (see synth_parts.h; 0: defaultSynthesizers); after the end
/// every note is released and the tail follows. False with `error` set when the synthesizer cannot
/// start.
bool renderMidi(const Performance &performance, OfflineRenderer &renderer, const QString &soundFont,
                int synthesizers, QString *error);

/// Longest release tail after the end of a run, milliseconds.
inline constexpr int kMaxTailMs = 8000;

} // namespace ruvo
