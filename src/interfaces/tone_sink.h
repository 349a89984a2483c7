#pragma once
// Where the real sound services send a tone.

#include <functional>

namespace ruvo {

/// Something that can sound a tone and return when it has sounded.
class ToneSink {
public:
    virtual ~ToneSink() = default;
    /// Sounds `hz` for `ms` milliseconds and returns when it has sounded, calling
    /// `whileSounding` every few milliseconds meanwhile; once that returns false the tone is
    /// cut (with a short fade, no click) and the call returns at once. Returns false when the
    /// tone could not sound (no device, frequency out of range): the caller then waits the
    /// duration itself.
    virtual bool playTone(int hz, int ms, const std::function<bool()> &whileSounding) = 0;

    /// The tone to its end, nothing run meanwhile.
    bool playTone(int hz, int ms) { return playTone(hz, ms, {}); }
};

} // namespace ruvo
