#include "platform/audio/audio_output.h"

#include "platform/audio/audio_mixer.h"
#include "platform/audio/library_leaks.h"

#include "platform/realtime/timing_priority.h"

#include <RtAudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <dlfcn.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The leak checks of sanitizer builds skip the libraries' own leaks (library_leaks.h); the hook
// lives here because every program that plays links this file, but for the window program,
// whose audio output is in its backends module (app/main.cpp has the hook).
extern "C" const char *__lsan_default_suppressions() {
    return ruvo::kLibraryLeakSuppressions;
}
extern "C" const char *__lsan_default_options() {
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
constexpr unsigned kBufferFrames = 128;
constexpr unsigned kPulseBuffers = 8;
constexpr int kChannels = AudioMixer::kChannels;
// What is timed is placed one callback's frames and this much after the frame due when it is
// asked for: room for the caller of one tone to ask for the next before the first one's end
// is rendered.
constexpr double kLeadGuardMs = 2.0;

std::int64_t leadFramesFor(unsigned callbackFrames, int sampleRate) {
    return static_cast<std::int64_t>(callbackFrames) +
           std::llround(kLeadGuardMs * sampleRate / 1000.0);
}

struct ApiChoice {
    const char *id;
    RtAudio::Api api;
};

constexpr std::array kApis{ApiChoice{"pulse", RtAudio::LINUX_PULSE},
                           ApiChoice{"jack", RtAudio::UNIX_JACK},
                           ApiChoice{"alsa", RtAudio::LINUX_ALSA}};

// ALSA writes every failed probe of a machine without a sound card to stderr ("cannot find
// card '0'"). Those are the normal case of a silent run, not news for the user; RtAudio's own
// error reports still arrive as exceptions. libasound comes with RtAudio, so its handler hook
// is looked up at run time rather than linked.
void ignoreAlsaMessage(const char *, int, const char *, int, const char *, ...) {}

void silenceAlsaMessages() {
    static const bool done = [] {
        using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
        using SetHandler = int (*)(Handler);
        if (void *symbol = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")) {
            auto setHandler = reinterpret_cast<SetHandler>(symbol);
            setHandler(&ignoreAlsaMessage);
        }
        return true;
    }();
    (void)done;
}

/// The callback thread must hand over each buffer within a few milliseconds, also on a busy
/// machine; a late one is heard as a gap in the tone. On its first callback it takes the
/// timing priority the system grants (a real-time JACK process thread keeps its own) and
/// keeps it until it ends with the stream; its children start ordinary.
void raiseCallbackThreadOnce() {
    thread_local const RaisedTimingPriority held = raiseTimingPriority();
    (void)held;
}

bool isCompiled(RtAudio::Api api) {
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    return std::find(compiled.begin(), compiled.end(), api) != compiled.end();
}

} // namespace

struct AudioOutput::Impl {
    QString apiId;
    std::unique_ptr<RtAudio> audio;
    bool tried = false;
    std::atomic<int> sampleRate{kDefaultSampleRate};
    AudioMixer mixer;

    static int callback(void *output, void *, unsigned int frames, double, RtAudioStreamStatus,
                        void *user) {
        raiseCallbackThreadOnce();
        auto *impl = static_cast<Impl *>(user);
        impl->mixer.mix(static_cast<float *>(output), static_cast<int>(frames),
                        impl->sampleRate.load(std::memory_order_relaxed),
                        AudioTimeline::steadyNowNs());
        return 0;
    }

    bool tryOpen(RtAudio::Api api) {
        if (!isCompiled(api))
            return false;
        if (api == RtAudio::LINUX_ALSA)
            silenceAlsaMessages();
        try {
            auto candidate = std::make_unique<RtAudio>(api);
            candidate->showWarnings(false);
            if (candidate->getDeviceCount() == 0)
                return false;
            RtAudio::StreamParameters parameters;
            parameters.deviceId = candidate->getDefaultOutputDevice();
            parameters.nChannels = kChannels;
            RtAudio::StreamOptions options;
            options.streamName = "ruvo";
            options.numberOfBuffers = api == RtAudio::LINUX_PULSE ? kPulseBuffers : 0;
            unsigned frames = kBufferFrames;
            unsigned rate = kDefaultSampleRate;
            const RtAudio::DeviceInfo info = candidate->getDeviceInfo(parameters.deviceId);
            if (info.preferredSampleRate != 0 && api != RtAudio::LINUX_PULSE)
                rate = info.preferredSampleRate;
            candidate->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, rate, &frames,
                                  &Impl::callback, this, &options);
            sampleRate.store(static_cast<int>(candidate->getStreamSampleRate()));
            mixer.setLeadFrames(leadFramesFor(frames, sampleRate.load()));
            candidate->startStream();
            audio = std::move(candidate);
            return true;
        } catch (const RtAudioError &) {
            return false;
        }
    }

    bool open() {
        for (const auto &choice : kApis) {
            if ((apiId == u"auto" || apiId == QLatin1String(choice.id)) && tryOpen(choice.api))
                return true;
        }
        return false;
    }

    bool streamRunning() const { return audio && audio->isStreamRunning(); }

    void close() {
        if (!audio)
            return;
        try {
            if (audio->isStreamRunning())
                audio->stopStream();
            if (audio->isStreamOpen())
                audio->closeStream();
        } catch (const RtAudioError &) {
        }
        audio.reset();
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
    return m_impl->audio != nullptr;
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
        if (isCompiled(choice.api))
            ids << QLatin1String(choice.id);
    }
    ids << QStringLiteral("null");
    return ids;
}

QStringList AudioOutput::choiceIds() {
    return QStringList{QStringLiteral("auto")} + apiIds();
}

} // namespace ruvo
