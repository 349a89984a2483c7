#pragma once
// The built-in synthesizer as a source of the audio output, on the audio thread. Each message
// is rendered at the frame of the time it was sent plus the output's one latency
// (AudioBlock::leadFrames), the callback's buffer split there.
//
// FluidSynth applies a message at the start of its next block of 64 frames (1.3 ms at 48 kHz),
// whatever the frames asked of it. So the source runs kPhases synthesizers on one sound font,
// their blocks staggered by 64 / kPhases frames: a note starts on the one whose block begins
// first at or after its frame (at most 7 frames late, 0.15 ms at 48 kHz), and its note-off goes
// to the same one. Every other message goes to all of them, which keeps their channels alike;
// their sum is one synthesizer's sound, as each voice sounds in one of them.

#include "platform/audio/audio_source.h"
#include "platform/realtime/message_queue.h"
#include "platform/synth/synth_renderer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ruvo {

class TimedSynthSource final : public AudioSource {
public:
    static constexpr int kPhases = 8;
    static constexpr int kFluidBlockFrames = 64;
    static constexpr int kPhaseFrames = kFluidBlockFrames / kPhases;

    TimedSynthSource();
    ~TimedSynthSource() override;

    /// Window thread: queues `message`, sent at steady time `sentNs` (nanoseconds); false when
    /// the queue is full.
    bool push(std::uint32_t message, std::int64_t sentNs) {
        return m_messages.push({message, sentNs});
    }

    /// Loader thread, once: the synthesizer with its sound font loaded. The other phases are
    /// made here, sharing its font.
    void install(std::unique_ptr<SynthRenderer> renderer);
    /// The same, installed at steady time `installedNs`. The messages sent before it keep
    /// their spacing: the first one that is late by then sounds at once, and every other one
    /// as long after it as it was sent (a note sent while the font loaded keeps its length).
    void install(std::unique_ptr<SynthRenderer> renderer, std::int64_t installedNs);

    /// True when every message pushed so far has been rendered.
    bool rendered() const { return m_messages.empty(); }

    /// Window thread: every message taken and rendered, and `frames` of silence rendered since
    /// the last of them and the last voice ended.
    bool quietFor(std::int64_t frames) const {
        return m_messages.empty() && m_quietFrames.load() >= frames;
    }

    void render(const AudioBlock &block) override;

private:
    struct TimedMessage {
        std::uint32_t message = 0;
        std::int64_t sentNs = 0;
    };

    std::int64_t dueFrame(const TimedMessage &message, const AudioBlock &block, std::int64_t frame);
    void renderSpan(const AudioBlock &block, std::int64_t from, std::int64_t to);
    void dispatch(std::uint32_t message, std::int64_t frame);
    void toAll(std::uint32_t message);
    bool anyVoiceSounds() const;

    MessageQueue<TimedMessage, 4096> m_messages;
    // Installed once by the loader thread, then the audio thread's.
    std::vector<std::unique_ptr<SynthRenderer>> m_phases;
    std::atomic<bool> m_installed{false};
    std::int64_t m_installedNs = 0; // written before m_installed
    // How much later than their time the messages sent before the install sound, frames;
    // -1 until the first of them is rendered.
    std::int64_t m_loadDelayFrames = -1;
    std::vector<float> m_scratch;
    std::int64_t m_firstFrame = -1; // the timeline frame the phases began at, less detachments
    std::int64_t m_nextFrame = 0;   // the frame after the last block rendered
    // Which phase sounds each channel's key: phase + 1, 0 for none.
    std::array<std::array<std::uint8_t, 128>, 16> m_holder{};
    // Frames rendered since the last message or the last sounding voice.
    std::atomic<std::int64_t> m_quietFrames{0};
};

} // namespace ruvo
