#pragma once
// One open output stream of an audio API, as the audio output uses it: a thread of the API's
// asks for one period of frames whenever the server or the device has room for it.

#include <functional>
#include <memory>

namespace ruvo {

/// Fills `frames` interleaved frames of `out` at `sampleRate`; called on the stream's audio
/// thread.
using RenderPeriod = std::function<void(float *out, int frames, int sampleRate)>;

/// What the audio output asks of a stream. The API may choose another rate or period; the
/// stream tells which it took.
struct AudioStreamRequest {
    int sampleRate = 48000;
    int periodFrames = 128;
    /// How many periods the server may hold ahead of the sink (0: the API's own choice).
    int periods = 0;
    int channels = 2;
    RenderPeriod render;
};

class AudioStream {
public:
    /// Closes at once: what the stream still holds is dropped, and no render runs after it.
    virtual ~AudioStream() = default;
    AudioStream() = default;
    AudioStream(const AudioStream &) = delete;
    AudioStream &operator=(const AudioStream &) = delete;

    virtual int sampleRate() const = 0;
    virtual int periodFrames() const = 0;
    /// True while the stream runs (its renders may come).
    virtual bool running() const = 0;
    /// Lets what the stream holds be played, then stops it; a server that does not take it
    /// within a short while is not waited for.
    virtual void playOut() = 0;
};

} // namespace ruvo
