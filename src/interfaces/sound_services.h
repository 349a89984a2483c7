#pragma once
// The sound and timing services that the playback, the note calculator and the sequencer use.
// The real services sound and wait; the virtual ones only move a clock.

#include <cstdint>

namespace ruvo {

class SoundServices {
public:
    virtual ~SoundServices() = default;

    /// Sounds a tone of `hz` hertz for `ms` milliseconds and returns when it has sounded.
    /// A frequency the device cannot produce, or no device, is silence of the same length.
    virtual void tone(int hz, int ms) = 0;

    /// Blocks for `ms` milliseconds (0 or less returns at once).
    virtual void sleep(int ms) = 0;

    /// Milliseconds of a monotonic clock, wrapping round after 2^32.
    virtual std::uint32_t clockMs() = 0;

    /// Lets every pending window event run, then returns without sleeping.
    virtual void yield() = 0;

    /// The user's stop (Esc), from a window event: a tone or a sleep in progress returns at
    /// once, the tone faded out. Services that let no event run while they sound or wait
    /// (the virtual clock) have nothing to cut.
    virtual void stopSounding() {}
};

} // namespace ruvo
