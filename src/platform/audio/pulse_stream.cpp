/*
 * Plays the caller's rendered periods on a PulseAudio server, with a libpulse thread doing the
 * rendering. open() builds the object and runs start(), which connects first the context and then
 * the stream, waiting for each to settle; from then on the server's requests arrive at onWritable,
 * which renders and writes whole periods. Once the loop runs, the opening or closing thread takes
 * the loop lock around its calls on the context and stream, while the callbacks already hold it.
 * m_running is atomic, so it can be read without that lock.
 */
#include "platform/audio/pulse_stream.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <thread>

namespace ruvo {

namespace {

using Clock = std::chrono::steady_clock;

/// How long the server may take to accept the connection and to start the stream.
constexpr std::chrono::seconds kStartLimit{5};
constexpr std::chrono::milliseconds kPollInterval{1};

/// Waits with the main loop locked until `done` holds or `limit` has passed; the loop runs
/// meanwhile. False at the limit.
template <typename Done>
bool waitLocked(pa_threaded_mainloop *loop, Done done, Clock::duration limit) {
    // The lock is given up around the sleep, because the loop thread needs it to dispatch the
    // events that make `done` true. `done` itself is evaluated with the lock held, and before the
    // deadline, so a condition that already holds succeeds whatever the limit.
    const Clock::time_point deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(kPollInterval);
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

// A state that is neither ready nor good is final (failed or terminated), so waiting longer is
// pointless. Callers must still test for READY afterwards, since a failure settles too.
bool settled(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

bool settled(pa_stream_state_t state) {
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

} // namespace

std::unique_ptr<AudioStream> PulseStream::open(const AudioStreamRequest &request,
                                               AudioApiFailure *why) {
    // A failed start() leaves its objects in place: failure() reads the context's error from them
    // before the destructor releases them on return.
    std::unique_ptr<PulseStream> stream(new PulseStream(request));
    if (!stream->start(request.periods)) {
        if (why)
            *why = stream->failure();
        return nullptr;
    }
    return stream;
}

AudioApiFailure PulseStream::failure() const {
    AudioApiFailure why;
    why.kind = AudioApiFailure::Kind::NoServer;
    // This code stands when the loop or the context could not even be created, as there is then no
    // context to ask.
    int error = PA_ERR_INTERNAL;
    if (m_loop && m_context) {
        pa_threaded_mainloop_lock(m_loop);
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
            why.kind = AudioApiFailure::Kind::StreamRefused;
        // none: what was waited for did not come in time
        error = pa_context_errno(m_context);
        if (error == PA_OK)
            error = PA_ERR_TIMEOUT;
        pa_threaded_mainloop_unlock(m_loop);
    }
    why.reason = QString::fromUtf8(pa_strerror(error));
    return why;
}

// The buffer holds one period of interleaved samples and is allocated once, here, so the loop
// thread does not allocate for each request: 256 frames of 2 channels make 512 floats.
PulseStream::PulseStream(const AudioStreamRequest &request)
    : m_render(request.render), m_sampleRate(request.sampleRate),
      m_periodFrames(request.periodFrames), m_channels(request.channels),
      m_period(static_cast<std::size_t>(request.periodFrames) *
               static_cast<std::size_t>(request.channels)) {}

bool PulseStream::start(int periods) {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "ruvo");
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, &PulseStream::onContextState, this);
    // The server and the sink come from the environment (PULSE_SERVER, PULSE_SINK) or the
    // user's client.conf, as for every PulseAudio client.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return false;
    // Taken before the loop starts, so that its thread dispatches nothing until waitLocked first
    // lets go of the lock.
    pa_threaded_mainloop_lock(m_loop);
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_unlock(m_loop);
        return false;
    }
    // The steps sit in a lambda so that each early return still passes through the single unlock
    // below.
    const bool started = [&] {
        if (!waitLocked(
                m_loop, [&] { return settled(pa_context_get_state(m_context)); }, kStartLimit) ||
            pa_context_get_state(m_context) != PA_CONTEXT_READY)
            return false;
        pa_sample_spec sampleFormat{};
        sampleFormat.format = PA_SAMPLE_FLOAT32LE;
        sampleFormat.rate = static_cast<std::uint32_t>(m_sampleRate);
        sampleFormat.channels = static_cast<std::uint8_t>(m_channels);
        m_stream = pa_stream_new(m_context, "Playback", &sampleFormat, nullptr);
        if (!m_stream)
            return false;
        pa_stream_set_state_callback(m_stream, &PulseStream::onStreamState, this);
        pa_stream_set_write_callback(m_stream, &PulseStream::onWritable, this);
        // The server holds at most `periods` periods; it sets the sink's latency from that
        // (a quarter of it) and asks for a quarter at a time.
        const auto periodBytes = static_cast<std::uint32_t>(m_period.size() * sizeof(float));
        pa_buffer_attr attr{};
        attr.maxlength = periods > 0 ? periodBytes * static_cast<std::uint32_t>(periods)
                                     : static_cast<std::uint32_t>(-1);
        attr.tlength = attr.maxlength;
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        if (pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) < 0)
            return false;
        return waitLocked(
                   m_loop, [&] { return settled(pa_stream_get_state(m_stream)); }, kStartLimit) &&
               pa_stream_get_state(m_stream) == PA_STREAM_READY;
    }();
    // The lock has been held since the last state check, so no state callback can come between
    // that check and this store. A later failure clears the flag after it and is not overwritten.
    m_running = started;
    pa_threaded_mainloop_unlock(m_loop);
    return started;
}

PulseStream::~PulseStream() {
    // Also cleans up after a start() that stopped halfway. The loop is created first, so without
    // it there is neither context nor stream.
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    m_running = false;
    if (m_stream) {
        // The callbacks go first, so that the disconnects below do not call back into an object
        // being destroyed.
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        // Asks the server to drop the stream; nothing waits for its answer.
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    // Stopping joins the loop thread, which needs the lock to finish; holding it here would
    // deadlock.
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseStream::playOut() {
    if (!m_loop || !m_stream)
        return;
    pa_threaded_mainloop_lock(m_loop);
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY) {
        // A null operation means the drain could not be requested, and nothing is waited for.
        // Cancelling a finished operation does nothing; after a timeout it abandons the drain.
        if (pa_operation *drain = pa_stream_drain(m_stream, nullptr, nullptr)) {
            waitLocked(
                m_loop, [&] { return pa_operation_get_state(drain) != PA_OPERATION_RUNNING; },
                std::chrono::milliseconds(kPlayOutLimitMs));
            pa_operation_cancel(drain);
            pa_operation_unref(drain);
        }
    }
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseStream::writeWhatTheServerAsks(pa_stream *stream, std::size_t bytes) {
    const std::size_t periodBytes = m_period.size() * sizeof(float);
    // Only whole periods are written: with periods of 2048 bytes, a request for 5000 gets two and
    // the last 904 bytes are not filled in this call. Without a free callback pa_stream_write
    // copies the data, so the same buffer serves each turn.
    for (; bytes >= periodBytes; bytes -= periodBytes) {
        m_render(m_period.data(), m_periodFrames, m_sampleRate);
        if (pa_stream_write(stream, m_period.data(), periodBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
    }
}

// Runs on the loop thread and only ever clears the flag; start() alone sets it, so a lost
// connection stays reported as not running.
void PulseStream::onContextState(pa_context *context, void *self) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        static_cast<PulseStream *>(self)->m_running = false;
}

void PulseStream::onStreamState(pa_stream *stream, void *self) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        static_cast<PulseStream *>(self)->m_running = false;
}

void PulseStream::onWritable(pa_stream *stream, std::size_t bytes, void *self) {
    static_cast<PulseStream *>(self)->writeWhatTheServerAsks(stream, bytes);
}

} // namespace ruvo
