#pragma once
// The speaker on the audio output: tones of the tone generator, synchronous as the PC
// speaker's are. The stream opens at the first tone; without one, tones are not sounded and
// the caller waits their duration itself.

#include "platform/audio/audio_output.h"
#include "platform/audio/tone_generator.h"
#include "interfaces/tone_sink.h"

#include <chrono>
#include <memory>

namespace ruvo {

class AudioToneSink final : public ToneSink {
public:
    /// Time from the callback's render to the sound at the device: the queue that the stream
    /// keeps in front of the device.
    static constexpr std::chrono::milliseconds kDefaultOutputLatency{20};
    /// A tone that the audio thread has not begun after this long is given up as silence.
    static constexpr std::chrono::milliseconds kStartTimeout{250};
    /// How long a tone waits for the audio thread to finish the one before.
    static constexpr std::chrono::milliseconds kIdleTimeout{50};

    explicit AudioToneSink(AudioOutput &output,
                           std::chrono::milliseconds outputLatency = kDefaultOutputLatency);
    ~AudioToneSink() override;
    AudioToneSink(const AudioToneSink &) = delete;
    AudioToneSink &operator=(const AudioToneSink &) = delete;

    /// Sounds the tone and returns when it has sounded; false (nothing waited) when the
    /// frequency cannot sound or there is no stream.
    bool playTone(int hz, int ms, const std::function<bool()> &whileSounding) override;
    using ToneSink::playTone;

private:
    bool attach();

    AudioOutput &m_output;
    std::chrono::milliseconds m_outputLatency;
    std::shared_ptr<ToneGenerator> m_generator;
    bool m_attached = false;
};

} // namespace ruvo
