#pragma once
// A MIDI output device: the built-in synthesizer, a port of the machine, the tracer or nothing.

#include "interfaces/problem.h"

#include <QString>
#include <cstdint>

namespace ruvo {

class MidiOutput {
public:
    virtual ~MidiOutput() = default;

    /// Number of devices this output offers.
    virtual int deviceCount() = 0;

    /// Name of device `index` (0 to deviceCount() - 1), at most 32 characters.
    virtual QString deviceName(int index) = 0;

    /// Opens device `index`; -1 opens the default device. Closes any device open before.
    virtual bool open(int index) = 0;

    /// Closes the open device, if any.
    virtual void close() = 0;

    /// Sends a short message packed as status | data1 << 8 | data2 << 16. A program change
    /// has two bytes; every other message three.
    virtual bool sendShortMessage(std::uint32_t message) = 0;

    /// Whether what was sent has been heard, so that closing now cuts nothing short. A port
    /// passes each message on as it is sent: true. A synthesizer that renders into a buffered
    /// audio stream is false until its last notes (their release too) have left the stream.
    virtual bool playedOut() { return true; }

    /// Whether a message sent now sounds at its time. A port: true. A synthesizer whose sound
    /// font is still loading keeps what it is sent until the font is there, then plays it all
    /// at once: false until the load has ended (or failed).
    virtual bool readyToSound() { return true; }

    /// Why the device cannot sound what it is sent: why the last open() failed, or why the
    /// device it opened plays nothing (a synthesizer whose sound font did not load), with the
    /// system's reason where there is one; none when nothing is known.
    virtual Problem problem() { return {}; }
};

} // namespace ruvo
