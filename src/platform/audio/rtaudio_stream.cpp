/*
 * Plays the caller's rendered periods on JACK or ALSA through RtAudio, which calls back from a
 * thread of its own. open() checks that the API is present and has a device, opens the stream at
 * the device's rate and starts it; callback() then passes each buffer to the render function.
 * RtAudio reports errors as exceptions, and they are caught here: open() turns them into a failure
 * reason, while playOut() and the destructor swallow them.
 */
#include "platform/audio/rtaudio_stream.h"

#include <RtAudio.h>

#include <algorithm>
#include <dlfcn.h>
#include <vector>

namespace ruvo {

namespace {

RtAudio::Api rtAudioApi(RtAudioStream::Api api) {
    return api == RtAudioStream::Api::Jack ? RtAudio::UNIX_JACK : RtAudio::LINUX_ALSA;
}

// ALSA writes every failed probe of a machine without a sound card to stderr ("cannot find
// card '0'"). Those are the normal case of a silent run, not news for the user; RtAudio's own
// error reports still arrive as exceptions. libasound comes with RtAudio, so its handler hook
// is looked up at run time rather than linked.
void ignoreAlsaMessage(const char *, int, const char *, int, const char *, ...) {}

void silenceAlsaMessages() {
    // A static's initializer runs once, even with several threads, so the handler is installed on
    // the first call only. If the symbol is not found, ALSA's messages stay as they are.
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

} // namespace

bool RtAudioStream::compiled(Api api) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), rtAudioApi(api)) != apis.end();
}

std::unique_ptr<AudioStream> RtAudioStream::open(Api api, const AudioStreamRequest &request,
                                                 AudioApiFailure *why) {
    const auto failed = [why](AudioApiFailure::Kind kind, const QString &reason) {
        if (why) {
            why->kind = kind;
            why->reason = reason;
        }
        return nullptr;
    };
    // Tested first because RtAudio 5, given an API it was built without, carries on as if none had
    // been named and may pick another.
    if (!compiled(api))
        return failed(AudioApiFailure::Kind::NoDevice, {});
    if (api == Api::Alsa)
        silenceAlsaMessages();
    std::unique_ptr<RtAudioStream> stream(new RtAudioStream);
    stream->m_render = request.render;
    try {
        // Held locally until the stream has started. If a call below throws, this object is
        // destroyed before `stream`, so the callback's pointer outlives its use, and the stream's
        // destructor finds no RtAudio to close.
        auto audio = std::make_unique<RtAudio>(rtAudioApi(api));
        audio->showWarnings(false);
        // RtAudio's JACK counts no device when no server answers
        if (audio->getDeviceCount() == 0)
            return failed(api == Api::Jack ? AudioApiFailure::Kind::NoServer
                                           : AudioApiFailure::Kind::NoDevice,
                          {});
        RtAudio::StreamParameters parameters;
        parameters.deviceId = audio->getDefaultOutputDevice();
        parameters.nChannels = static_cast<unsigned>(request.channels);
        RtAudio::StreamOptions options;
        options.streamName = "ruvo";
        options.numberOfBuffers = static_cast<unsigned>(request.periods);
        // openStream takes the frame count by pointer and writes back what the device granted: 256
        // may go in and 512 come out, so m_periodFrames is read from it afterwards.
        auto frames = static_cast<unsigned>(request.periodFrames);
        auto rate = static_cast<unsigned>(request.sampleRate);
        const RtAudio::DeviceInfo info = audio->getDeviceInfo(parameters.deviceId);
        // The requested rate is only a fallback for a device that names no preference: with 44100
        // requested and 48000 preferred, 48000 is opened.
        if (info.preferredSampleRate != 0)
            rate = info.preferredSampleRate;
        audio->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, rate, &frames,
                          &RtAudioStream::callback, stream.get(), &options);
        stream->m_sampleRate = static_cast<int>(audio->getStreamSampleRate());
        stream->m_periodFrames = static_cast<int>(frames);
        // The callback may run before this returns, so the render function and the sample rate it
        // reads are set by now.
        audio->startStream();
        stream->m_audio = std::move(audio);
    } catch (const RtAudioError &error) {
        return failed(AudioApiFailure::Kind::StreamRefused,
                      QString::fromStdString(error.getMessage()));
    }
    return stream;
}

RtAudioStream::~RtAudioStream() {
    if (!m_audio)
        return;
    // An exception leaving a destructor would end the program. Aborting drops the pending samples,
    // unlike the stopStream of playOut(), which lets them play.
    try {
        if (m_audio->isStreamRunning())
            m_audio->abortStream();
        if (m_audio->isStreamOpen())
            m_audio->closeStream();
    } catch (const RtAudioError &) {
    }
}

bool RtAudioStream::running() const {
    return m_audio && m_audio->isStreamRunning();
}

void RtAudioStream::playOut() {
    try {
        if (running())
            m_audio->stopStream();
    } catch (const RtAudioError &) {
    }
}

// The frame count comes from the call, not from m_periodFrames. Returning 0 keeps the stream
// going; RtAudio takes 1 and 2 as requests to stop.
int RtAudioStream::callback(void *output, void *, unsigned int frames, double, unsigned int,
                            void *self) {
    auto *stream = static_cast<RtAudioStream *>(self);
    stream->m_render(static_cast<float *>(output), static_cast<int>(frames), stream->m_sampleRate);
    return 0;
}

} // namespace ruvo
