#pragma once
// A MIDI performance rendered by several synthesizer instances at once, each on a thread of its
// own, and mixed. A synthesizer is a sum of voices, and its chorus (the reverb is off) is
// linear and runs the same in every instance, so the mix is what one instance renders, up to
// the rounding of the sums and the voices one instance would steal at its polyphony. Each part
// takes whole channels, or of a busy channel the notes of some keys: every key stays on one
// part, so a note struck again still ends the note before it. The drums stay whole (a closed
// hi-hat cuts an open one, on another key).

#include "export/block_queue.h"
#include "export/performance.h"

#include <QString>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace ruvo {

/// What one synthesizer of a parallel render plays.
struct SynthPart {
    std::uint16_t channels = 0; ///< bit c: the messages of channel c
    /// Of their note messages (note-on, note-off, key pressure), those of the keys set here.
    std::bitset<128> keys = std::bitset<128>().set();
    /// True when this part plays `message` (status | data1 << 8 | data2 << 16). System
    /// messages go to every part.
    bool plays(std::uint32_t message) const;

    friend bool operator==(const SynthPart &, const SynthPart &) = default;
};

/// How the MIDI messages of `performance` are shared out among at most `synthesizers` instances: no
/// more parts than that, the busier channels split into more parts of keys, the keys shared out so
/// that the parts are about as busy. A note is taken to be busy until its key is struck again (or
/// kBusyNoteMs at most): notes that are never turned off ring on.
std::vector<SynthPart> planSynthParts(const Performance &performance, int synthesizers);
inline constexpr int kBusyNoteMs = 4000;

/// The number of synthesizers a render with a sound font of `soundFontBytes` uses when it is
/// not told: as many as the processors this process may run on, at most kMostSynthesizers,
/// and no more than kSoundFontCopiesBytes of sound font copies (every instance loads the font
/// on its own: the 6 MB TimGM6mb allows 12, the 145 MB FluidR3 three).
int defaultSynthesizers(qint64 soundFontBytes);
inline constexpr int kMostSynthesizers = 12;
inline constexpr qint64 kSoundFontCopiesBytes = qint64(512) << 20;

/// Frames the offline render asks a synthesizer for at most at a time, between messages.
inline constexpr int kRenderFrames = 1024;

/// One synthesizer rendering one part of a performance, ahead of its reader on its own thread.
/// Its messages sound at the frames they were sent; at `releaseFrame` every note is released,
/// and the tail follows in pieces of `tailFrames`; it stops at `lastFrame`.
class PartStream {
public:
    PartStream(const Performance &performance, SynthPart part, const QString &soundFont,
               int sampleRate, std::int64_t releaseFrame, int tailFrames, std::int64_t lastFrame);
    ~PartStream();
    PartStream(const PartStream &) = delete;
    PartStream &operator=(const PartStream &) = delete;

    /// Waits until the sound font is loaded; false when it could not be.
    bool loaded();
    /// Adds its next `frames` frames to `out` (interleaved stereo); silence past its end.
    void addTo(float *out, int frames);

private:
    void run(const QString &soundFont);
    std::int64_t frameAt(std::uint32_t ms) const;

    const Performance &m_performance;
    SynthPart m_part;
    int m_rate;
    std::int64_t m_releaseFrame;
    int m_tailFrames;
    std::int64_t m_lastFrame;
    std::promise<bool> m_loadedPromise;
    std::future<bool> m_loaded;
    bool m_wasLoaded = false;
    BlockQueue<std::vector<float>> m_chunks;
    BlockQueue<std::vector<float>> m_emptied; ///< read chunks, back for reuse
    std::vector<float> m_current;
    std::size_t m_at = 0; ///< samples of m_current already read
    std::thread m_thread;
};

/// The parts of a performance rendered at once and mixed, in the order of the plan.
class SynthMix {
public:
    SynthMix(const Performance &performance, const std::vector<SynthPart> &plan,
             const QString &soundFont, int sampleRate, std::int64_t releaseFrame, int tailFrames,
             std::int64_t lastFrame);

    /// Waits until every part has its sound font; false when one could not load it.
    bool loaded();
    /// Adds the mix of the next `frames` frames to `out`.
    void addTo(float *out, int frames);

private:
    std::vector<std::unique_ptr<PartStream>> m_parts;
};

} // namespace ruvo
