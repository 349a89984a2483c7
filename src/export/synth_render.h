#pragma once
// The MIDI messages of a recorded performance played by the built-in synthesizer's one source,
// the one every live note sounds through (TimedSynthSource), each at the frame it was recorded
// at: the export is one more sink on the mix the live output hears, so what is saved is what is
// heard.
//
// A long performance renders on several threads, each with a source of a share of the
// synthesizer's phases: every one routes every message as one source does and plays what falls
// to its phases, so their sum is one source's sound, up to the order the phases' samples are
// added in. Each thread loads the sound font itself (FluidSynth counts a font's uses without a
// lock, so a font is only shared on one thread), and a short render runs on one thread: its
// memory follows the job.

#include "export/block_queue.h"
#include "export/performance_events.h"
#include "platform/audio/audio_source.h"
#include "platform/synth/timed_synth_source.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

namespace ruvo {

/// The timeline frame of a message recorded `ms` after the start of a run, at `sampleRate`: the
/// frame at which the live source plays a message sent that long after the output's frame 0
/// (before the output's one latency).
std::int64_t frameOfMs(std::uint32_t ms, int sampleRate);

/// What the synthesizer of an export plays, and how.
struct SynthJob {
    QString soundFont;
    TimedSynthSource::Chorus chorus = TimedSynthSource::Chorus::Always;
    int sampleRate = 44100;
    /// Where the run ended: every note is released here (All Notes Off on every channel).
    std::int64_t releaseFrame = 0;
    /// A thread rendering ahead renders no further than this.
    std::int64_t lastFrame = 0;
};

/// The phases of the synthesizer each of at most `threads` threads plays for `events`: the
/// phases whose notes are struck, shared out by their number of notes, the most onto the
/// thread with the fewest; the phases that strike none go with the first. One share of every
/// phase for one thread.
std::vector<TimedSynthSource::Share> planSynthShares(const PerformanceEvents &events,
                                                     int sampleRate, int threads);

/// The threads a render of `frames` frames of sound at `sampleRate` takes when it is not told:
/// one for every kSecondsPerSynthThread of sound (a shorter render is done before another
/// thread would have loaded its font), at most one for each processor the process may use and
/// one for each phase.
int synthThreadsFor(std::int64_t frames, int sampleRate);
inline constexpr int kSecondsPerSynthThread = 60;

/// A source of `share` of the synthesizer's phases playing the MIDI messages of `events` at
/// their frames, and All Notes Off at the job's release frame. Made, loaded and rendered on one
/// thread.
class PlayedSynth final : public AudioSource {
public:
    PlayedSynth(TimedSynthSource::Share share, PerformanceEvents events, const SynthJob &job);
    PlayedSynth(const PlayedSynth &) = delete;
    PlayedSynth &operator=(const PlayedSynth &) = delete;

    /// Loads the sound font on the calling thread, whose processor settings the synthesizer
    /// takes; false when it cannot, with loadError() telling why.
    bool load();
    const Problem &loadError() const { return m_loadError; }

    /// Renders the frames of `block`, which follows the block before it, with the messages due
    /// there.
    void render(const AudioBlock &block) override;

    /// True once every message has been played and nothing sounds any longer: no voice, and no
    /// chorus or a second since the last voice (far longer than the chorus's delays).
    bool finished() const;

private:
    /// Queues the messages due up to `frame`; false when the source's queue filled before them.
    bool queueUntil(std::int64_t frame);
    /// Moves to the next MIDI message of the events.
    void skipToMidi();
    /// The frame of the next message not yet queued, or of the release.
    std::int64_t nextFrame() const;

    TimedSynthSource m_source;
    SynthJob m_job;
    Problem m_loadError;
    /// This synthesizer's own copy of the events: its blocks are shared with the recording,
    /// read only, through Qt's atomic reference counts, so no other thread's object is read.
    PerformanceEvents m_events;
    PerformanceEvents::const_iterator m_next;
    int m_releasesLeft = 16; ///< All Notes Off still to queue, one per channel
};

/// A PlayedSynth of a share of the phases, rendering on a thread of its own ahead of the mix.
/// The thread makes, owns and alone uses the PlayedSynth and its copy of the events; it and the
/// mixing thread share only the two queues of sample blocks and the promise of the font's load.
class AheadSynth final : public AudioSource {
public:
    /// Starts the thread, which takes copies of `events` and `job`; throws std::system_error
    /// when the system gives no thread.
    AheadSynth(TimedSynthSource::Share share, PerformanceEvents events, const SynthJob &job);
    ~AheadSynth() override;
    AheadSynth(const AheadSynth &) = delete;
    AheadSynth &operator=(const AheadSynth &) = delete;

    /// Waits until the sound font is loaded; false when it could not be, with loadError()
    /// telling why.
    bool loaded();
    const Problem &loadError() const { return m_loadError; }
    /// Adds the thread's next frames to `block` (the blocks must follow each other from frame
    /// 0); silence past its end.
    void render(const AudioBlock &block) override;

private:
    /// The thread's work; memory running out in it ends the thread, and render() throws
    /// std::bad_alloc on the mixing thread when it meets the end of what was rendered.
    void run(TimedSynthSource::Share share, PerformanceEvents events, const SynthJob &job);
    /// Loads and renders; `promised` becomes true once the load's promise is kept.
    void renderAhead(TimedSynthSource::Share share, PerformanceEvents events, const SynthJob &job,
                     bool &promised);

    std::promise<bool> m_loadedPromise;
    std::future<bool> m_loaded;
    bool m_wasLoaded = false;
    Problem m_loadError;                    ///< written by the thread before the promise is kept
    std::atomic<bool> m_outOfMemory{false}; ///< set by the thread before its queue ends
    BlockQueue<std::vector<float>> m_blocks;
    BlockQueue<std::vector<float>> m_emptied; ///< read blocks, back for reuse
    std::vector<float> m_current;
    std::size_t m_at = 0; ///< samples of m_current read
    std::thread m_thread;
};

} // namespace ruvo
