#pragma once
// The audio output's stream on PulseAudio, through libpulse's asynchronous API: its threaded
// main loop asks for periods when the server requests samples, and a stop never waits on the
// server. (RtAudio 5's PulseAudio stream writes with pa_simple's blocking write while it holds
// the stream's lock, and its stop drains: a sink that does not take the stream's samples, as a
// null sink that has rendered ahead, held every stop and close of the stream for as long, up
// to two seconds.)

#include "interfaces/sound_output_status.h"
#include "platform/audio/audio_stream.h"

#include <atomic>
#include <memory>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace ruvo {

class PulseStream final : public AudioStream {
public:
    /// The stream on the default server and sink (PULSE_SERVER, PULSE_SINK), at the request's
    /// rate and period, the server holding at most `periods` periods; null when no server
    /// answers or the stream does not start within a few seconds, with `why` (may be null) set
    /// to PulseAudio's reason.
    static std::unique_ptr<AudioStream> open(const AudioStreamRequest &request,
                                             AudioApiFailure *why = nullptr);
    /// Disconnects at once: the server drops what it still holds (a sink that rewinds takes
    /// back what it had rendered of it).
    ~PulseStream() override;

    int sampleRate() const override { return m_sampleRate; }
    int periodFrames() const override { return m_periodFrames; }
    bool running() const override { return m_running.load(); }
    /// Waits until the server has played what it was given, at most kPlayOutLimit.
    void playOut() override;

    /// What a play-out waits at most: the 21.3 ms the server holds, the sink's latency and
    /// plenty of room.
    static constexpr int kPlayOutLimitMs = 200;

private:
    explicit PulseStream(const AudioStreamRequest &request);
    bool start(int periods);
    /// Why start() failed: where it stopped, in PulseAudio's words.
    AudioApiFailure failure() const;
    /// The loop thread: renders and writes `bytes` to `stream`, the one the server asked of
    /// (passed in rather than read from m_stream, which the opening thread sets under a lock
    /// that the thread checker cannot see inside libpulse).
    void writeWhatTheServerAsks(pa_stream *stream, std::size_t bytes);

    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onWritable(pa_stream *stream, std::size_t bytes, void *self);

    RenderPeriod m_render;
    int m_sampleRate;
    int m_periodFrames;
    int m_channels;
    std::vector<float> m_period;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    std::atomic<bool> m_running{false};
};

} // namespace ruvo
