#pragma once
// The audio output's stream on JACK and ALSA, through RtAudio.

#include "interfaces/sound_output_status.h"
#include "platform/audio/audio_stream.h"

#include <memory>

class RtAudio;

namespace ruvo {

class RtAudioStream final : public AudioStream {
public:
    enum class Api { Jack, Alsa };

    /// Whether this build of RtAudio has `api`.
    static bool compiled(Api api);
    /// The stream on the API's default output device, at the device's preferred rate; null
    /// when the API has no device (JACK: no server) or the stream does not open, with `why`
    /// (may be null) set.
    static std::unique_ptr<AudioStream> open(Api api, const AudioStreamRequest &request,
                                             AudioApiFailure *why = nullptr);
    /// Aborts the stream (what it holds is dropped) and closes it.
    ~RtAudioStream() override;

    int sampleRate() const override { return m_sampleRate; }
    int periodFrames() const override { return m_periodFrames; }
    bool running() const override;
    /// Stops the stream once RtAudio has played what it holds.
    void playOut() override;

private:
    RtAudioStream() = default;
    static int callback(void *output, void *input, unsigned int frames, double streamTime,
                        unsigned int status, void *self);

    std::unique_ptr<RtAudio> m_audio;
    RenderPeriod m_render;
    int m_sampleRate = 0;
    int m_periodFrames = 0;
};

} // namespace ruvo
