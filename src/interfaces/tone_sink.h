#pragma once
// Where the real sound services send a tone.

namespace ruvo {

/// Something that can sound a tone and return when it has sounded.
class ToneSink {
public:
    virtual ~ToneSink() = default;
    /// Returns false when the tone could not sound (no device, frequency out of range); the
    /// caller then waits the duration itself.
    virtual bool playTone(int hz, int ms) = 0;
};

} // namespace ruvo
