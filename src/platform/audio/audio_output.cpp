#include "platform/audio/audio_output.h"

#include "platform/audio/audio_mixer.h"
#include "platform/audio/library_leaks.h"
#include "platform/audio/pulse_stream.h"
#include "platform/audio/rtaudio_stream.h"

#include "platform/realtime/stop_signals.h"
#include "platform/realtime/timing_priority.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// The leak checks of sanitizer builds skip the libraries' own leaks (library_leaks.h); the hook
// lives here because every program that plays links this file, but for the window program,
// whose audio output is in its backends module (app/main.cpp has the hook).
// weak: a program that links another of these hooks takes one of them, all alike
extern "C" __attribute__((weak)) const char *__lsan_default_suppressions() {
    return ruvo::kLibraryLeakSuppressions;
}
extern "C" __attribute__((weak)) const char *__lsan_default_options() {
    return "print_suppressions=0";
}
#endif

namespace ruvo {

namespace {

constexpr int kDefaultSampleRate = 48000;
// 128-frame callbacks keep the lead of timed sound short (2.7 ms at 48 kHz). Pulse keeps the
// whole queue it is allowed: eight of them, 21.3 ms. With four (10.7 ms) a tone reached the sink
// 7 ms sooner, but on a busy machine here the sink ran dry a few times a minute, heard as gaps
// inside tones; with eight it did not.
constexpr int kBufferFrames = 128;
constexpr int kPulseBuffers = 8;
constexpr int kChannels = AudioMixer::kChannels;
// What is timed is placed one callback's frames and this much after the frame due when it is
// asked for: room for the caller of one tone to ask for the next before the first one's end
// is rendered.
constexpr double kLeadGuardMs = 2.0;

std::int64_t leadFramesFor(int callbackFrames, int sampleRate) {
    return static_cast<std::int64_t>(callbackFrames) +
           std::llround(kLeadGuardMs * sampleRate / 1000.0);
}

/// One API of the audio output: its id, whether this build has it, and its stream.
struct ApiChoice {
    const char *id;
    bool (*available)();
    /// Null when the stream does not open, with why not.
    std::unique_ptr<AudioStream> (*open)(const AudioStreamRequest &request, AudioApiFailure *why);
};

constexpr std::array kApis{
    ApiChoice{"pulse", [] { return true; },
              [](const AudioStreamRequest &request, AudioApiFailure *why) {
                  AudioStreamRequest pulse = request;
                  pulse.periods = kPulseBuffers;
                  return PulseStream::open(pulse, why);
              }},
    ApiChoice{"jack", [] { return RtAudioStream::compiled(RtAudioStream::Api::Jack); },
              [](const AudioStreamRequest &request, AudioApiFailure *why) {
                  return RtAudioStream::open(RtAudioStream::Api::Jack, request, why);
              }},
    ApiChoice{"alsa", [] { return RtAudioStream::compiled(RtAudioStream::Api::Alsa); },
              [](const AudioStreamRequest &request, AudioApiFailure *why) {
                  return RtAudioStream::open(RtAudioStream::Api::Alsa, request, why);
              }}};

/// The callback thread must hand over each buffer within a few milliseconds, also on a busy
/// machine; a late one is heard as a gap in the tone. On its first callback it takes the
/// timing priority the system grants (a real-time JACK process thread keeps its own) and
/// keeps it until it ends with the stream; its children start ordinary.
void raiseCallbackThreadOnce() {
    thread_local const RaisedTimingPriority held = raiseTimingPriority();
    (void)held;
}

} // namespace

struct AudioOutput::Impl {
    QString apiId;
    std::unique_ptr<AudioStream> stream;
    bool tried = false;
    std::atomic<int> sampleRate{kDefaultSampleRate};
    AudioMixer mixer;
    const StopSignals *stopSignals = nullptr;
    std::mutex failureLock;
    std::optional<SoundOutputFailure> failure; ///< why open() gave no stream, until taken

    void render(float *out, int frames, int rate) {
        raiseCallbackThreadOnce();
        mixer.mix(out, frames, rate, AudioTimeline::steadyNowNs());
    }

    void open() {
        SoundOutputFailure why;
        why.silentChosen = apiId == u"null";
        AudioStreamRequest request;
        request.sampleRate = kDefaultSampleRate;
        request.periodFrames = kBufferFrames;
        request.channels = kChannels;
        request.render = [this](float *out, int frames, int rate) { render(out, frames, rate); };
        for (const auto &choice : kApis) {
            if ((apiId != u"auto" && apiId != QLatin1String(choice.id)) || !choice.available())
                continue;
            AudioApiFailure failed;
            auto candidate = choice.open(request, &failed);
            if (!candidate) {
                failed.api = QLatin1String(choice.id);
                why.apis << failed;
                continue;
            }
            // Before any source is added: the sources read both when they are placed.
            sampleRate.store(candidate->sampleRate());
            mixer.setLeadFrames(leadFramesFor(candidate->periodFrames(), candidate->sampleRate()));
            stream = std::move(candidate);
            return;
        }
        const std::lock_guard lock(failureLock);
        failure = why;
    }

    bool streamRunning() const { return stream && stream->running(); }

    /// What the stream holds is played out at a normal end; a stop signal drops it at once.
    void close() {
        if (!stream)
            return;
        if (!(stopSignals && stopSignals->received() != 0))
            stream->playOut();
        stream.reset();
    }
};

AudioOutput::AudioOutput(QString apiId) : m_impl(std::make_unique<Impl>()) {
    m_impl->apiId = std::move(apiId);
}

AudioOutput::~AudioOutput() {
    m_impl->close();
}

bool AudioOutput::ensureOpen() {
    if (!m_impl->tried) {
        m_impl->tried = true;
        m_impl->open();
    }
    return m_impl->stream != nullptr;
}

void AudioOutput::setStopSignals(const StopSignals *stop) {
    m_impl->stopSignals = stop;
}

std::optional<SoundOutputFailure> AudioOutput::openFailure() const {
    const std::lock_guard lock(m_impl->failureLock);
    return m_impl->failure;
}

std::optional<SoundOutputFailure> AudioOutput::takeOpenFailure() {
    const std::lock_guard lock(m_impl->failureLock);
    return std::exchange(m_impl->failure, std::nullopt);
}

int AudioOutput::sampleRate() const {
    return m_impl->sampleRate.load();
}

void AudioOutput::addSource(std::shared_ptr<AudioSource> source) {
    m_impl->mixer.releaseRetired(m_impl->streamRunning());
    m_impl->mixer.addSource(std::move(source));
}

void AudioOutput::removeSource(const std::shared_ptr<AudioSource> &source) {
    m_impl->mixer.removeSource(source, m_impl->streamRunning());
}

const AudioTimeline &AudioOutput::timeline() const {
    return m_impl->mixer.timeline();
}

std::int64_t AudioOutput::leadFrames() const {
    return m_impl->mixer.leadFrames();
}

QStringList AudioOutput::apiIds() {
    QStringList ids;
    for (const auto &choice : kApis) {
        if (choice.available())
            ids << QLatin1String(choice.id);
    }
    ids << QStringLiteral("null");
    return ids;
}

QStringList AudioOutput::choiceIds() {
    return QStringList{QStringLiteral("auto")} + apiIds();
}

} // namespace ruvo
