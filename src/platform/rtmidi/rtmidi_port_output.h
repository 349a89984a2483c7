#pragma once
// The machine's MIDI ports of one RtMidi API (the ALSA sequencer or JACK) as a MIDI output:
// one device per port that takes input, named as RtMidi names it.

#include "interfaces/midi_output.h"
#include "platform/rtmidi/jack_server_watch.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RtMidiOut;

namespace ruvo {

class RtMidiPortOutput final : public MidiOutput {
public:
    enum class Api { Alsa, Jack };

    /// Opens the API as client `clientName`. An API that cannot start (no ALSA sequencer on
    /// the machine) gives an output without devices.
    explicit RtMidiPortOutput(Api api, QString clientName = QStringLiteral("ruvo"));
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
    /// Closes the port once the messages sent so far have left.
    void close() override;
    /// Sends at once; false when no port is open or its server has gone away.
    bool sendShortMessage(std::uint32_t message) override;

private:
    void refreshPorts();
    std::optional<unsigned> livePortOf(int index);
    bool serverGone() const { return m_watch && m_watch->serverGone(); }
    void abandonDeadClient();

    Api m_api;
    QString m_clientName;
    std::unique_ptr<RtMidiOut> m_out;
    std::unique_ptr<JackServerWatch> m_watch;
    std::vector<std::string> m_ports;
    bool m_listed = false;
    bool m_open = false;
    bool m_failed = false;
};

} // namespace ruvo
