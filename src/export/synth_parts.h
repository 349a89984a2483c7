#pragma once
// A MIDI performance rendered by several synthesizer instances at once, each on a thread of its
// own, and mixed. A synthesizer is a sum of voices, and its chorus (the reverb is off) is
// linear and runs the same in every instance, so the mix is what one instance renders, up to
// the rounding of the sums and the voices one instance would steal at its polyphony. The parts
// take the notes in turns of time, each those struck in one of every few spans of 100 ms, but
// for the channels whose notes must share one synthesizer (the drums), which go whole to one
// part. Every part plays its channels' programs and controllers from the start, so its notes
// sound as one instance sounds them, and renders from frame 0, so its chorus runs in step with
// one instance's. The chorus of a part that sends it nothing stays silent, so such a part runs
// without it and skips the stretches where it has no voice; every part stops once its last
// note has died away.

#include "export/block_queue.h"
#include "export/performance.h"

#include <QString>
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace ruvo {

class SynthRenderer;

/// What one synthesizer of a parallel render plays.
struct SynthPart {
    std::uint16_t channels = 0; ///< bit c: the messages of channel c
    /// Of these channels, those whose notes it takes in turns with other parts: those struck in
    /// one of every `turns` spans of kTurnMs, from the span `turn` on. Of the others it takes
    /// every note. A note's note-off and key pressure go where it was struck.
    std::uint16_t turnChannels = 0;
    int turns = 1;
    int turn = 0;

    /// True when this part strikes the notes of `channel` struck at `ms`.
    bool strikes(int channel, std::uint32_t ms) const {
        if (!(channels >> channel & 1))
            return false;
        return !(turnChannels >> channel & 1) ||
               static_cast<int>(ms / kTurnMs % static_cast<std::uint32_t>(turns)) == turn;
    }

    /// The spans the parts take their turns in: short, so that every part has its share of the
    /// notes within the stretch each renders ahead of the mix.
    static constexpr std::uint32_t kTurnMs = 100;

    friend bool operator==(const SynthPart &, const SynthPart &) = default;
};

/// What one part of a plan plays of each MIDI message, in the order of the performance. System
/// messages go to every part, a channel's other messages (programs, controllers, pitch bend) to
/// every part of the channel, a note-on to the part that strikes it and its note-off and key
/// pressure to that part too. A note struck again on another part than the one its key's last
/// note sounds on sends that part a note-off first: the note before ends there, as one
/// synthesizer ends it.
class PartRouter {
public:
    PartRouter(const std::vector<SynthPart> &plan, std::size_t part);

    /// The messages the part plays for `message` sent at `ms`, into `out`; how many (0 to 2).
    int route(std::uint32_t ms, std::uint32_t message, std::array<std::uint32_t, 2> &out);

private:
    int strikerOf(int channel, std::uint32_t ms) const;

    std::vector<SynthPart> m_plan;
    int m_part;
    /// The part that struck each key's last note, by channel; -1: none yet.
    std::array<std::array<std::int16_t, 128>, 16> m_holder;
};

/// How the MIDI messages of `performance` are shared out among `synthesizers` instances (at
/// most): every part takes its turn of the notes of every channel, so that the parts are about
/// as busy whatever each channel's notes cost. The drums stay whole (a closed hi-hat cuts an
/// open one), and so does a channel whose notes hold one another (a pedal, legato, portamento
/// or mono mode): each goes whole to one part, the busiest first onto the least busy. A note is
/// taken to be busy until its key is struck again (or kBusyNoteMs at most): notes that are never
/// turned off ring on.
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
/// and the tail follows in pieces of `tailFrames`; it stops at `lastFrame`, or once nothing it
/// still plays can sound.
class PartStream {
public:
    struct Render {
        const QString &soundFont;
        int sampleRate;
        std::int64_t releaseFrame;
        int tailFrames;
        std::int64_t lastFrame;
        /// The sound font's modulators send to the chorus only by controller 93 (see
        /// chorusSendFollowsOnlyController93): a part whose notes the font's generators send
        /// nowhere there, and that leaves controller 93 at 0, runs without the chorus.
        bool chorusFollowsController93;
    };
    PartStream(const Performance &performance, const std::vector<SynthPart> &plan, std::size_t part,
               const Render &render);
    ~PartStream();
    PartStream(const PartStream &) = delete;
    PartStream &operator=(const PartStream &) = delete;

    /// Waits until the sound font is loaded; false when it could not be.
    bool loaded();
    /// Adds its next `frames` frames to `out` (interleaved stereo); silence past its end.
    void addTo(float *out, int frames);

private:
    /// Rendered frames, or a stretch of silence (no samples) of `silentFrames`.
    struct Chunk {
        std::vector<float> samples;
        std::int64_t silentFrames = 0;
    };

    /// What the part's messages do, found before it renders: the notes it strikes, and whether
    /// they may reach the chorus.
    struct Survey {
        std::int64_t strikes = 0;
        bool reachesChorus = false;
    };

    class Writer;

    void run(const QString &soundFont);
    std::int64_t frameAt(std::uint32_t ms) const;
    Survey survey(const SynthRenderer &synth) const;

    const Performance &m_performance;
    std::vector<SynthPart> m_plan;
    std::size_t m_part;
    int m_rate;
    std::int64_t m_releaseFrame;
    int m_tailFrames;
    std::int64_t m_lastFrame;
    bool m_chorusFollowsController93;
    std::promise<bool> m_loadedPromise;
    std::future<bool> m_loaded;
    bool m_wasLoaded = false;
    BlockQueue<Chunk> m_chunks;
    BlockQueue<std::vector<float>> m_emptied; ///< read chunks' samples, back for reuse
    Chunk m_current;
    std::size_t m_at = 0; ///< samples of m_current read (of its silence: 2 a frame passed)
    std::thread m_thread;
};

/// The parts of a performance rendered at once and mixed, in the order of the plan.
class SynthMix {
public:
    SynthMix(const Performance &performance, const std::vector<SynthPart> &plan,
             const PartStream::Render &render);

    /// Waits until every part has its sound font; false when one could not load it.
    bool loaded();
    /// Adds the mix of the next `frames` frames to `out`.
    void addTo(float *out, int frames);

private:
    std::vector<std::unique_ptr<PartStream>> m_parts;
};

} // namespace ruvo
