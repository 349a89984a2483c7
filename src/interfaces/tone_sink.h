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

    /// Keeps `ms` milliseconds of silence after the last tone, where the sound keeps its time:
    /// the next tone starts that long after the last one's end (after the sum of the rests
    /// between them), and the call returns when the silence's end is due, calling
    /// `whileSounding` as playTone does. False when there is no such time to keep (no tone
    /// sounded before): the caller then waits the duration itself.
    virtual bool playRest(int ms, const std::function<bool()> &whileSounding) {
        (void)ms;
        (void)whileSounding;
        return false;
    }
};

} // namespace ruvo
