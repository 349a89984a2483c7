#pragma once
// The MIDI input ports of a running JACK server as a MIDI output: one device per port, named by
// its full name ("client:port"), in the order the server lists them. The output is a JACK
// client of its own, connected when the ports are first counted, with one port "out" that is
// registered while a device is open.
//
// Each message is written at its frame: the frame of the steady time it was sent, one period on
// (FramePlacement says how), at that offset of the cycle it falls in. So a receiver gets the
// messages as far apart as they were sent, to the frame, about one period (5.3 ms at 48 kHz and
// 256 frames) after their time; written at the start of the next cycle, as a plain queue would,
// they would keep only the cycles' grid. The messages go from the sending thread to the process
// callback through a lock-free queue; the callback neither locks nor allocates.

#include "interfaces/midi_output.h"
#include "platform/jack/frame_placement.h"
#include "platform/realtime/message_queue.h"

#include <jack/types.h>

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruvo {

class JackMidiOutput final : public MidiOutput {
public:
    /// Connects as client `clientName` when the ports are first asked for (never starts a
    /// server). Without a server there are no devices; a server started later is found by
    /// the next count.
    explicit JackMidiOutput(QString clientName = QStringLiteral("ruvo"));
    ~JackMidiOutput() override;
    JackMidiOutput(const JackMidiOutput &) = delete;
    JackMidiOutput &operator=(const JackMidiOutput &) = delete;

    /// Counts the ports now there and keeps their names for deviceName() and open().
    int deviceCount() override;
    QString deviceName(int index) override;
    /// Connects to port `index` of the last count (by its name, should the ports have moved
    /// since; -1 is port 0) and returns once the server runs the connection.
    bool open(int index) override;
    /// Closes the port once the messages sent so far have been delivered.
    void close() override;
    /// Queues the message for its frame; false when no port is open or the server has gone
    /// away. While the queue is full it waits for room (false when the server runs no cycle
    /// for a second).
    bool sendShortMessage(std::uint32_t message) override;

private:
    struct TimedMessage {
        std::array<unsigned char, 3> bytes{};
        std::uint8_t size = 0;
        jack_nframes_t dueFrame = 0;
    };

    bool connect();
    void closeClient();
    void refreshPorts();
    bool serverGone() const { return m_gone.load(); }
    bool openPort(const std::string &peer);
    bool connectTo(const std::string &peer);
    void closePort();
    void waitForConnection();
    void waitUntilDelivered();
    void waitForCycles(std::uint32_t cycles);
    void discardQueued();
    bool pushWhenThereIsRoom(const TimedMessage &timed);

    static int process(jack_nframes_t frames, void *arg);
    static void shutdown(jack_status_t code, const char *reason, void *arg);
    void writeDueMessages(void *buffer, jack_nframes_t cycleStart, jack_nframes_t frames);

    QString m_clientName;
    // Active from its connection to its close.
    jack_client_t *m_client = nullptr;
    jack_port_t *m_port = nullptr;
    std::vector<std::string> m_ports;
    bool m_listed = false;
    bool m_open = false;
    jack_nframes_t m_sampleRate = 0;
    // The sending thread's: where its messages go, and the cycle count at which the server
    // stopped running cycles while the queue was full.
    FramePlacement m_placement;
    std::optional<std::uint32_t> m_stalledAtCycle;

    // Shared with libjack's threads: the port the process callback writes to (while a device
    // is open), whether the server has gone, the cycles processed, the frames of the last one
    // and the first frame of those still to be written.
    std::atomic<jack_port_t *> m_writtenPort{nullptr};
    std::atomic<bool> m_gone{false};
    std::atomic<std::uint32_t> m_cycles{0};
    std::atomic<jack_nframes_t> m_periodFrames{0};
    std::atomic<jack_nframes_t> m_firstUnwritten{0};
    MessageQueue<TimedMessage, 4096> m_messages;
};

} // namespace ruvo
