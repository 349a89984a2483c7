#pragma once
// The program's one audio output stream (PulseAudio through libpulse, JACK and ALSA through
// RtAudio). The window thread adds and removes sample sources; the audio thread's callback
// mixes them. The two threads share only atomics.

#include "interfaces/sound_output_status.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_timeline.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace ruvo {

class StopSignals;

/// The program's one audio output stream. Opened on first use; its callback mixes the sources.
/// When no API gives a stream, it keeps why for the window that tells the user.
class AudioOutput final : public SoundOutputStatus {
public:
    /// apiId: "auto" (PulseAudio, then JACK, then ALSA), "pulse", "jack", "alsa" or "null".
    explicit AudioOutput(QString apiId = QStringLiteral("auto"));
    ~AudioOutput() override;
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;
    /// Opens the stream if it is not open yet; false when no API works (the program is silent).
    /// The first call tries, every later one answers as it did.
    bool ensureOpen();
    /// Once a signal of `stop` has come, closing drops what the stream still holds instead of
    /// letting it play out, so that the sound ends and the program with it at once. Null:
    /// every close plays out.
    void setStopSignals(const StopSignals *stop);
    /// Why the first ensureOpen() gave no stream, once (see SoundOutputStatus).
    std::optional<SoundOutputFailure> takeOpenFailure() override;
    /// The same, without taking it: what a device that plays into this output tells of why it
    /// could not open, while the window still says it once.
    std::optional<SoundOutputFailure> openFailure() const;
    /// Sample rate of the open stream (48000 before it is open).
    int sampleRate() const;
    /// Adds or removes a source; called on the window thread, safe while the stream runs.
    void addSource(std::shared_ptr<AudioSource> source);
    void removeSource(const std::shared_ptr<AudioSource> &source);
    /// The stream's sample clock (see AudioTimeline); it runs once the stream's callbacks do.
    const AudioTimeline &timeline() const;
    /// The latency of timed sound on the open stream, frames (see AudioBlock::leadFrames).
    std::int64_t leadFrames() const;
    /// The API ids this build knows, "null" last.
    static QStringList apiIds();
    /// Every id the constructor takes: "auto" first, then apiIds(). Option parsing and help
    /// texts read it.
    static QStringList choiceIds();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ruvo
