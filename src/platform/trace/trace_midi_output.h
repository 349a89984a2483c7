#pragma once
// A MIDI output of one device, "trace", that writes every message to the tracer as
// "T midi B1 B2 [B3]" in upper-case hexadecimal; program changes and channel pressure have
// two bytes.

#include "interfaces/midi_output.h"
#include "interfaces/sound_services.h"
#include "platform/trace/trace_log.h"

namespace ruvo {

class TraceMidiOutput final : public MidiOutput {
public:
    TraceMidiOutput(SoundServices &clock, TraceLog &log) : m_clock(clock), m_log(log) {}

    int deviceCount() override { return 1; }
    QString deviceName(int index) override;
    bool open(int index) override;
    void close() override { m_open = false; }
    bool sendShortMessage(std::uint32_t message) override;

    /// The text of a message as the tracer writes it, without the clock: "midi 90 3C 64".
    static QString describe(std::uint32_t message);

private:
    SoundServices &m_clock;
    TraceLog &m_log;
    bool m_open = false;
};

} // namespace ruvo
