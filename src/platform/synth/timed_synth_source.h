#pragma once
// The built-in synthesizer as a source of the audio output: every sound of the synthesizer,
// heard or exported, comes out of this source. Each message is rendered at its frame on the
// output's timeline: a live message at the frame of the time it was sent plus the output's one
// latency (AudioBlock::leadFrames), an exported one at the frame it was recorded at; the block
// is split there.
//
// FluidSynth applies a message at the start of its next block of 64 frames (1.3 ms at 48 kHz),
// whatever the frames asked of it. So the source runs kPhases synthesizers on one sound font,
// their blocks staggered by 64 / kPhases frames, and SynthPhaseRouter says which of them play
// each message: a note starts on the phase whose block begins first at or after its frame (at
// most 7 frames late, 0.15 ms at 48 kHz).
//
// A source may play a share of the phases only: the export renders a long performance on
// several threads, one source each, every one routing every message as one source does and
// playing its own phases' deliveries. Their sum is one source's sound, up to
// the order the phases' samples are added in.
//
// A note of an exclusive class (a closed hi-hat) cuts the notes of its class on its channel, as
// FluidSynth cuts them within one synthesizer, on the other phases as well. A source of a share
// learns a note's class on a phase of another share from a synthesizer of its own that only
// looks: it strikes the note there, reads the class and silences it.
//
// The chorus of a phase costs time even when nothing reaches it. Where the sound font's
// modulators send to it only by controller 93 (see chorusSendFollowsOnlyController93), a phase
// starts without it and turns it on for good at the first message that may reach it: a note
// whose voices send to it by the font's generators, controller 93 turned up, or an NRPN (which
// may set the send). Until then the chorus would only have rendered silence.

#include "platform/audio/audio_source.h"
#include "platform/realtime/message_queue.h"
#include "platform/synth/synth_phase_router.h"
#include "platform/synth/synth_renderer.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ruvo {

class TimedSynthSource final : public AudioSource {
public:
    static constexpr int kPhases = SynthPhaseRouter::kPhases;
    static constexpr int kFluidBlockFrames = SynthPhaseRouter::kFluidBlockFrames;
    static constexpr int kPhaseFrames = SynthPhaseRouter::kPhaseFrames;

    /// The phases a source plays: bit p for phase p.
    struct Share {
        std::uint8_t phases = 0xFF;
        bool plays(int phase) const { return (phases >> phase & 1) != 0; }
        bool whole() const { return phases == 0xFF; }
    };

    /// How the phases use their chorus.
    enum class Chorus {
        Always,     ///< on from the start in every phase
        WhenReached ///< off until a message may reach it (the font sends only by controller 93)
    };

    /// How the phases of a synthesizer with the sound font at `soundFont` use their chorus:
    /// WhenReached where the font's modulators send to it only by controller 93. Reads the file.
    static Chorus chorusFor(const QString &soundFont);

    /// A source of every phase.
    TimedSynthSource() : TimedSynthSource(Share{0xFF}) {}
    /// A source of `share` of the phases (at least one).
    explicit TimedSynthSource(Share share);
    ~TimedSynthSource() override;

    /// Window thread: queues `message`, sent at steady time `sentNs` (nanoseconds); false when
    /// the queue is full.
    bool push(std::uint32_t message, std::int64_t sentNs) {
        return m_messages.push({message, sentNs, false});
    }
    /// The thread that renders an offline render: queues `message`, to sound at timeline frame
    /// `frame` (a later block's, or this one's end); false when the queue is full (render a
    /// block up to the frame of the first message queued, which takes every one due there).
    bool pushAtFrame(std::uint32_t message, std::int64_t frame) {
        return m_messages.push({message, frame, true});
    }
    /// Messages the queue holds at most.
    static constexpr std::size_t kQueuedMessages = 4096;

    /// Loader thread, once: the synthesizer with its sound font loaded, the first of this
    /// source's phases. Its other phases are made here, sharing its font. False when one could
    /// not be made: a source of a share of the phases then plays nothing (another share would
    /// take notes it cannot sound), a whole source plays on the phases that were made.
    bool install(std::unique_ptr<SynthRenderer> renderer, Chorus chorus = Chorus::Always);
    /// The same, installed at steady time `installedNs`. The messages sent before it keep
    /// their spacing: the first one that is late by then sounds at once, and every other one
    /// as long after it as it was sent (a note sent while the font loaded keeps its length).
    bool install(std::unique_ptr<SynthRenderer> renderer, std::int64_t installedNs,
                 Chorus chorus = Chorus::Always);
    /// Why the last install() gave false (SynthRenderer::loadError of the synthesizer that
    /// failed).
    const Problem &installError() const { return m_installError; }

    /// True when every message pushed so far has been rendered.
    bool rendered() const { return m_messages.empty(); }

    /// Window thread: every message taken and rendered, and `frames` of silence rendered since
    /// the last of them and the last voice ended.
    bool quietFor(std::int64_t frames) const {
        return m_messages.empty() && m_quietFrames.load() >= frames;
    }
    /// True when no voice sounds and no chorus runs: nothing rendered from now on sounds until
    /// the next message. Rendering thread.
    bool silentUntilNextMessage() const;

    void render(const AudioBlock &block) override;

private:
    struct TimedMessage {
        std::uint32_t message = 0;
        std::int64_t at = 0; ///< steady-clock nanoseconds, or with `inFrames` a timeline frame
        bool inFrames = false;
    };
    struct Phase {
        int index = 0; ///< among all kPhases
        std::unique_ptr<SynthRenderer> synth;
        bool chorus = true;
        /// Frames the synthesizer has rendered: its blocks begin where this is a multiple of
        /// kFluidBlockFrames.
        std::int64_t fluidFrames = 0;
    };

    std::int64_t dueFrame(const TimedMessage &message, const AudioBlock &block, std::int64_t frame);
    void renderSpan(const AudioBlock &block, std::int64_t from, std::int64_t to);
    void dispatch(std::uint32_t message, std::int64_t frame);
    /// Adds the phase's next `frames` to `out`.
    void renderPhase(Phase &phase, float *out, std::int64_t frames);
    void deliver(const SynthPhaseRouter::Delivery &delivery);
    void turnChorusOn(Phase &phase);
    /// The exclusive class of the note `noteOn` struck on another share's phase, 0 for none.
    int exclusiveClassElsewhere(std::uint32_t noteOn);
    /// Forgets the classes looked at on the channels whose program or bank `message` changes.
    void forgetLookedClasses(std::uint32_t message);
    bool anyVoiceSounds() const;

    Share m_share;
    /// Where each phase of the share is in m_phases; -1 for the others'.
    std::array<int, kPhases> m_phaseAt{};
    MessageQueue<TimedMessage, kQueuedMessages> m_messages;
    // Installed once by the loader thread, then the audio thread's.
    std::vector<Phase> m_phases;
    /// A share's synthesizer that only looks (see exclusiveClassElsewhere); null for a whole
    /// source.
    std::unique_ptr<SynthRenderer> m_looker;
    Problem m_installError;
    /// The classes it found, by channel, key and velocity (a sound font picks its zones by
    /// both), -1 where it has not looked since the channel's program or bank last changed.
    std::vector<std::int8_t> m_lookedClasses;
    SynthPhaseRouter m_router;
    std::atomic<bool> m_installed{false};
    std::int64_t m_installedNs = 0; // written before m_installed
    // How much later than their time the messages sent before the install sound, frames;
    // -1 until the first of them is rendered.
    std::int64_t m_loadDelayFrames = -1;
    std::vector<float> m_scratch;
    std::int64_t m_firstFrame = -1; // the timeline frame the phases began at, less detachments
    std::int64_t m_nextFrame = 0;   // the frame after the last block rendered
    // Frames rendered since the last message or the last sounding voice.
    std::atomic<std::int64_t> m_quietFrames{0};
};

} // namespace ruvo
