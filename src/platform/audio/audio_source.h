#pragma once
// A producer of samples for the one audio output stream: the tone generator, the built-in
// synthesizer. render() runs on the audio thread and must not block or allocate.

namespace ruvo {

class AudioSource {
public:
    virtual ~AudioSource() = default;

    /// Adds `frames` frames of interleaved stereo float samples at `sampleRate` into `out`
    /// (which already holds the other sources' samples).
    virtual void render(float *out, int frames, int sampleRate) = 0;
};

} // namespace ruvo
