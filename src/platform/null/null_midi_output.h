#pragma once
// A MIDI output of one device, "null", that accepts every message and sends it nowhere.

#include "interfaces/midi_output.h"

namespace ruvo {

class NullMidiOutput final : public MidiOutput {
public:
    int deviceCount() override { return 1; }
    QString deviceName(int index) override {
        return index == 0 ? QStringLiteral("null") : QString();
    }
    bool open(int index) override { return index == 0 || index == -1; }
    void close() override {}
    bool sendShortMessage(std::uint32_t) override { return true; }
};

} // namespace ruvo
