#pragma once
// A MIDI output device: the built-in synthesizer, a port of the machine, the tracer or nothing.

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
};

} // namespace ruvo
