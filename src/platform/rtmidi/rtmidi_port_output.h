#pragma once
// The machine's MIDI ports of one RtMidi API as a MIDI output: one device per port that takes
// input, named as RtMidi names it. On Linux that is the ALSA sequencer; JACK's ports have an
// output of their own (platform/jack), which writes each message at its frame.

#include "interfaces/midi_output.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RtMidiOut;

namespace ruvo {

class RtMidiPortOutput final : public MidiOutput {
public:
    /// The RtMidi APIs used here: on Linux the ALSA sequencer.
    enum class Api { Alsa };

    /// Opens the API as client `clientName`. An API that cannot start (no ALSA sequencer on
    /// the machine) gives an output without devices.
    explicit RtMidiPortOutput(Api api, const QString &clientName = QStringLiteral("ruvo"));
    ~RtMidiPortOutput() override;
    RtMidiPortOutput(const RtMidiPortOutput &) = delete;
    RtMidiPortOutput &operator=(const RtMidiPortOutput &) = delete;

    /// False when the API could not start.
    bool available() const { return m_out != nullptr; }

    /// Counts the ports now there and keeps their names for deviceName() and open().
    int deviceCount() override;
    QString deviceName(int index) override;
    /// Connects to port `index` of the last count (found again by its name, should the ports
    /// have moved since); -1 is port 0.
    bool open(int index) override;
    /// Closes the port; what was sent has left (the sequencer takes each message at once).
    void close() override;
    /// Sends at once; false when no port is open.
    bool sendShortMessage(std::uint32_t message) override;

private:
    void refreshPorts();
    std::optional<unsigned> livePortOf(int index);

    std::unique_ptr<RtMidiOut> m_out;
    std::vector<std::string> m_ports;
    bool m_listed = false;
    bool m_open = false;
    bool m_failed = false;
};

} // namespace ruvo
