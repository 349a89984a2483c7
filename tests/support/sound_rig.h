#pragma once
// The real sound path of a window test: a private PulseAudio server, the audio output on it,
// the speaker's tones and the real services. Header only, so that only the tests that use it
// link the audio backends.

#include "platform/audio/audio_output.h"
#include "platform/audio/audio_tone_sink.h"
#include "platform/realtime/realtime_sound_services.h"
#include "support/pulse_server.h"

#include <memory>

namespace ruvo::testing {

struct SoundRig {
    /// Starts the audio output on the server; false when the server did not come up.
    bool start() {
        if (!server.started())
            return false;
        server.useInThisProcess();
        audio = std::make_shared<AudioOutput>(QStringLiteral("pulse"));
        speaker = std::make_unique<AudioToneSink>(*audio);
        services = std::make_unique<RealtimeSoundServices>(speaker.get());
        return true;
    }

    PulseServer server;
    std::shared_ptr<AudioOutput> audio;
    std::unique_ptr<AudioToneSink> speaker;
    std::unique_ptr<RealtimeSoundServices> services;
};

} // namespace ruvo::testing
