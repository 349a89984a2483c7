#pragma once
// The speaker on the audio output: tones of the tone generator, synchronous as the PC
// speaker's are, scheduled back to back on the output's timeline. The stream opens at the
// first tone; without one, tones are not sounded and the caller waits their duration itself.

#include "interfaces/tone_sink.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/tone_generator.h"

#include <chrono>
#include <memory>

namespace ruvo {

class StopSignals;

class AudioToneSink final : public ToneSink {
public:
    /// A tone that the audio thread has not begun after this long is given up as silence.
    static constexpr std::chrono::milliseconds kStartTimeout{250};
    /// How long a tone waits for the audio thread to finish the one before.
    static constexpr std::chrono::milliseconds kIdleTimeout{50};

    explicit AudioToneSink(AudioOutput &output);
    ~AudioToneSink() override;
    AudioToneSink(const AudioToneSink &) = delete;
    AudioToneSink &operator=(const AudioToneSink &) = delete;

    /// Sounds the tone and returns when it has sounded: when its end is due on the output's
    /// timeline, one constant latency (AudioOutput::leadFrames) before its last samples are
    /// rendered, and never before its duration has passed. A tone asked for before then
    /// starts at the last one's end. False (nothing waited) when the frequency cannot sound
    /// or there is no stream.
    bool playTone(int hz, int ms, const std::function<bool()> &whileSounding) override;
    using ToneSink::playTone;
    /// The silence is placed on the output's timeline after the last tone that sounded to its
    /// end, and the next tone after it (ToneGenerator's rest): a pause lasts its frames, not
    /// the time the call happened to sleep. Returns when its end is due, one latency before
    /// it is rendered. False when the last tone was cut, dropped or none sounded.
    bool playRest(int ms, const std::function<bool()> &whileSounding) override;

    /// Once a signal of `stop` has come, a tone is no longer waited for: the call in progress
    /// returns at once (the tone may sound on until the stream closes) and later ones return
    /// without sounding. Null: every tone is waited out.
    void setStopSignals(const StopSignals *stop) { m_stopSignals = stop; }

private:
    using Clock = std::chrono::steady_clock;

    bool attach();
    /// Whether a signal of the stop signals has come.
    bool stopped() const;
    /// Polls `busy` until it turns false (true), or until `limit`, a stop signal or a false
    /// answer of `whileWaiting`, asked every few milliseconds (false).
    bool waitWhile(const std::function<bool()> &busy, Clock::time_point limit,
                   const std::function<bool()> &whileWaiting = nullptr) const;
    /// Hands the tone over, waiting for a free slot; 0 when none came free.
    std::uint64_t handOver(int hz, std::int64_t frames, int rate,
                           std::chrono::steady_clock::time_point asked, std::int64_t restFrames);
    /// Waits until `when`, calling `whileSounding` every few milliseconds; false, at once, when
    /// it asked to stop or a stop signal came.
    bool waitUntil(std::chrono::steady_clock::time_point when,
                   const std::function<bool()> &whileSounding) const;

    AudioOutput &m_output;
    std::shared_ptr<ToneGenerator> m_generator;
    bool m_attached = false;
    bool m_anchorAwaited = false;
    /// The last tone that sounded to its end (0: none, or it was cut or dropped), its frames,
    /// and the frames of the rests asked for since it (kNoRest: none).
    std::uint64_t m_lastTone = 0;
    std::int64_t m_lastToneFrames = 0;
    std::int64_t m_restFrames = ToneGenerator::kNoRest;
    const StopSignals *m_stopSignals = nullptr;
};

} // namespace ruvo
