#pragma once
// The built-in synthesizer as a MIDI output of one device, "synth": FluidSynth with a General
// MIDI sound font, sounding through the program's audio output. Opening returns at once; the
// sound font loads on a thread of its own, and messages sent meanwhile wait in a queue and
// sound as soon as it is loaded.

#include "interfaces/midi_output.h"
#include "platform/audio/audio_output.h"
#include "platform/synth/sound_font.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace ruvo {

class TimedSynthSource;

class SynthMidiOutput final : public MidiOutput {
public:
    /// Plays into `audio`. `soundFont`: the font to use; empty or unreadable: the first of
    /// defaultSoundFonts() that exists.
    explicit SynthMidiOutput(std::shared_ptr<AudioOutput> audio, const QString &soundFont = {});
    ~SynthMidiOutput() override;
    SynthMidiOutput(const SynthMidiOutput &) = delete;
    SynthMidiOutput &operator=(const SynthMidiOutput &) = delete;

    int deviceCount() override { return 1; }
    QString deviceName(int index) override;
    /// Opens the audio stream and starts loading the sound font (the first time only); false
    /// without a sound font or an audio stream.
    bool open(int index) override;
    /// Detaches the synthesizer from the audio output: every note stops sounding.
    void close() override;
    /// Queues the message for the audio thread with the time it is sent; it sounds at that
    /// time's frame on the output's timeline plus the output's one latency
    /// (AudioOutput::leadFrames). False when closed or the queue is full.
    bool sendShortMessage(std::uint32_t message) override;
    /// True once every message sent has been rendered, every voice has ended (a release tail
    /// too) and the stream has had time to play it (kStreamHoldMs of silence rendered since);
    /// true when closed or when the sound font could not be loaded.
    bool playedOut() override;
    /// False while the sound font loads after open(); true once it is loaded or has failed.
    bool readyToSound() override;
    /// Why open() failed (no sound font, no sound output) or, once the load has ended, why the
    /// sound font did not load.
    Problem problem() override;

    /// The longest the audio stream holds a rendered sample before the sink plays it, with
    /// room to spare (PulseAudio: eight buffers of 2.7 ms, then the sink's own).
    static constexpr std::chrono::milliseconds kStreamHoldMs{100};

    /// The sound font this device loads (empty when none was found).
    const QString &soundFont() const { return m_soundFont; }
    /// Waits at most `timeout` for the sound font to load; true once the synthesizer plays.
    bool waitUntilLoaded(std::chrono::milliseconds timeout);

private:
    void startLoading();

    std::shared_ptr<AudioOutput> m_audio;
    SoundFontChoice m_fontChoice;
    QString m_soundFont;
    Problem m_openProblem;
    /// Why the load failed: written by the loader before it keeps its promise.
    std::shared_ptr<Problem> m_loadError = std::make_shared<Problem>();
    std::shared_ptr<TimedSynthSource> m_source;
    std::thread m_loader;
    std::shared_future<bool> m_loaded;
    bool m_open = false;
    bool m_sentSinceOpen = false;
};

} // namespace ruvo
