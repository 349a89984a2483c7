#pragma once
// A producer of samples for the one audio output stream: the tone generator, the built-in
// synthesizer. render() runs on the audio thread and must not block or allocate.

#include <cstdint>

namespace ruvo {

class AudioTimeline;

/// One callback's worth of output, and where it lies on the output's timeline.
struct AudioBlock {
    float *out = nullptr;        ///< interleaved stereo, already holding the other sources' samples
    int frames = 0;              ///< frames to add
    int sampleRate = 48000;      ///< frames per second
    std::int64_t firstFrame = 0; ///< the timeline frame of out[0]
    /// The stream's clock; null in an offline render, where nothing is timed by the clock.
    const AudioTimeline *timeline = nullptr;
    /// The one latency of timed sound, frames: what is asked for at steady time t is placed at
    /// timeline->frameAt(t) + leadFrames. At least one callback's frames, so it is never late.
    std::int64_t leadFrames = 0;
};

class AudioSource {
public:
    virtual ~AudioSource() = default;

    /// Adds the block's frames of interleaved stereo float samples into `block.out`.
    virtual void render(const AudioBlock &block) = 0;
};

} // namespace ruvo
