#include "platform/audio/audio_output.h"

#include "platform/audio/audio_mixer.h"

#include "platform/realtime/process_threads.h"
#include "platform/realtime/timing_priority.h"

#include <RtAudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// RtAudio 5.2's PulseAudio device probe (RtApiPulse::collectDeviceInfo) leaks records that
// libpulse allocated; libpulse has no frame pointers, so the leak's stack ends in libpulse.
// RtMidi 5's JACK output leaves the ring buffers of its port behind at close (allocated by
// libjack), and a port whose JACK server has died is abandoned on purpose rather than closed
// (RtMidi's close would wait on the dead server). Qt's X11 platform opens a D-Bus connection
// whose buffer libdbus keeps until the process ends. The leaks are the libraries', so leak
// checks of sanitizer builds skip them; the hook lives here because every program that plays
// links this file.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libpulse.so\nleak:jack_ringbuffer_create\nleak:RtMidiPortOutput\n"
           "leak:MidiOutJack::initialize\nleak:RtMidiOut::openMidiApi\nleak:libdbus-1.so\n";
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

/// libpulse moves the stream's buffers to and from the server on a thread of its own (its
/// threaded main loop, started with the stream at ordinary priority), and the callback waits
/// on it for room in the server's 21.3 ms queue. On a busy machine (15 busy loops on 15 cores)
/// that thread was left waiting long enough for the queue to run dry: 0 to 180 underruns in
/// the server's log during the sample poem's 15 s, each heard as a gap in a tone. Raised like
/// the callback thread, 0 to 2.
constexpr char kPulseLoopThread[] = "threaded-ml";

std::vector<long> pulseLoopThreads() {
    std::vector<long> ids;
    for (const ProcessThread &thread : processThreads()) {
        if (thread.name == kPulseLoopThread)
            ids.push_back(thread.id);
    }
    return ids;
}

/// Raises the main loops that libpulse started since `before` was listed, and only those: a
/// loop of another part of the program keeps its own scheduling.
void raisePulseLoopsStartedSince(const std::vector<long> &before) {
    for (long id : pulseLoopThreads()) {
        if (std::find(before.begin(), before.end(), id) == before.end())
            raiseLibraryThreadTimingPriority(id);
    }
}

/// How long the stream may take to end from its callback before it is stopped from outside.
constexpr std::chrono::seconds kEndTimeout{1};

/// Set on the thread that met an error of an open stream (see noteStreamError), so that a call
/// made on this thread, starting the stream, is seen to have failed as it returns.
thread_local bool t_streamFailed = false;

/// RtAudio reports what goes wrong with an open stream here instead of throwing, since some of
/// it happens on the callback thread, where an exception would end the program. A stream that
/// fails later is silence; the program goes on.
void noteStreamError(RtAudioError::Type type, const std::string &) {
    if (type != RtAudioError::WARNING && type != RtAudioError::DEBUG_WARNING)
        t_streamFailed = true;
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
    /// Set when the stream is to end: the callback's next buffer is its last (see endStream).
    std::atomic<bool> ending{false};
    AudioMixer mixer;

    static int callback(void *output, void *, unsigned int frames, double, RtAudioStreamStatus,
                        void *user) {
        raiseCallbackThreadOnce();
        auto *impl = static_cast<Impl *>(user);
        impl->mixer.mix(static_cast<float *>(output), static_cast<int>(frames),
                        impl->sampleRate.load(std::memory_order_relaxed),
                        AudioTimeline::steadyNowNs());
        // 1: RtAudio hands this buffer over, plays out what it holds and stops the stream.
        return impl->ending.load(std::memory_order_acquire) ? 1 : 0;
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
            openStream(*candidate, api);
            if (!startStream(*candidate))
                return false;
            audio = std::move(candidate);
            return true;
        } catch (const RtAudioError &) {
            return false;
        }
    }

    /// Opens the stream of `candidate` on its default device; throws RtAudioError.
    void openStream(RtAudio &candidate, RtAudio::Api api) {
        RtAudio::StreamParameters parameters;
        parameters.deviceId = candidate.getDefaultOutputDevice();
        parameters.nChannels = kChannels;
        RtAudio::StreamOptions options;
        options.streamName = "ruvo";
        options.numberOfBuffers = api == RtAudio::LINUX_PULSE ? kPulseBuffers : 0;
        unsigned frames = kBufferFrames;
        unsigned rate = kDefaultSampleRate;
        const RtAudio::DeviceInfo info = candidate.getDeviceInfo(parameters.deviceId);
        if (info.preferredSampleRate != 0 && api != RtAudio::LINUX_PULSE)
            rate = info.preferredSampleRate;
        const std::vector<long> loopsBefore =
            api == RtAudio::LINUX_PULSE ? pulseLoopThreads() : std::vector<long>{};
        candidate.openStream(&parameters, nullptr, RTAUDIO_FLOAT32, rate, &frames, &Impl::callback,
                             this, &options, &noteStreamError);
        if (api == RtAudio::LINUX_PULSE)
            raisePulseLoopsStartedSince(loopsBefore);
        sampleRate.store(static_cast<int>(candidate.getStreamSampleRate()));
        mixer.setLeadFrames(leadFramesFor(frames, sampleRate.load()));
    }

    /// Starts the open stream of `candidate`; false when it reports an error.
    static bool startStream(RtAudio &candidate) {
        t_streamFailed = false;
        candidate.startStream();
        return !t_streamFailed;
    }

    bool open() {
        for (const auto &choice : kApis) {
            if ((apiId == u"auto" || apiId == QLatin1String(choice.id)) && tryOpen(choice.api))
                return true;
        }
        return false;
    }

    bool streamRunning() const { return audio && audio->isStreamRunning(); }

    /// Ends the stream from its own callback thread, after the buffers it has handed over have
    /// been played. Stopping it from this thread races that thread: RtAudio's PulseAudio stream
    /// marks itself stopped and then waits for a lock that the callback thread, seeing the mark,
    /// takes and drops again in a loop at its raised priority. The wait took 10 to 114 ms
    /// on a quiet machine and up to 570 ms on a busy one, and the loop kept libpulse's thread
    /// from sending the last buffer: a short tone's last milliseconds were heard that much
    /// later, as a click of their own.
    void endStream() {
        ending.store(true, std::memory_order_release);
        const auto giveUp = std::chrono::steady_clock::now() + kEndTimeout;
        while (audio->isStreamRunning() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        if (audio->isStreamRunning()) // no callback runs any more
            audio->stopStream();
    }

    void close() {
        if (!audio)
            return;
        try {
            if (audio->isStreamRunning())
                endStream();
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
