#pragma once
// A JACK client of the test process with one MIDI input port "in", keeping every message it
// receives with the frame it arrived at. It goes away in the safe order: the client is
// deactivated (its process thread stopped) before its port is unregistered. RtMidi's JACK input
// unregisters its port while its process callback may still run, which now and then crashed the
// receiving test inside libjack.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ruvo::testing {

class JackMidiReceiver {
public:
    /// A message and the server's frame time it arrived at.
    struct TimedMessage {
        std::vector<unsigned char> bytes;
        std::uint32_t frame = 0;
    };

    /// Connects to the running server as `clientName` (never starts one); see `ready()`.
    explicit JackMidiReceiver(const std::string &clientName)
        : m_client(jack_client_open(clientName.c_str(), JackNoStartServer, nullptr)) {
        if (!m_client)
            return;
        m_port = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!m_port || jack_set_process_callback(m_client, &JackMidiReceiver::process, this) != 0 ||
            jack_set_xrun_callback(m_client, &JackMidiReceiver::xrun, this) != 0)
            return;
        m_active = jack_activate(m_client) == 0;
    }

    ~JackMidiReceiver() {
        if (!m_client)
            return;
        if (m_active)
            jack_deactivate(m_client);
        jack_client_close(m_client);
    }

    JackMidiReceiver(const JackMidiReceiver &) = delete;
    JackMidiReceiver &operator=(const JackMidiReceiver &) = delete;

    /// True when the port is registered and receiving.
    bool ready() const { return m_active; }

    /// The connections of the port in the graph the server runs.
    int connections() const { return m_port ? jack_port_connected(m_port) : 0; }

    /// The server's frames a second.
    std::uint32_t sampleRate() const { return m_client ? jack_get_sample_rate(m_client) : 0; }

    /// The full name of the port, "client:in".
    std::string portName() const { return m_port ? jack_port_name(m_port) : std::string(); }

    /// How often the server reported a cycle that some client did not finish in time. The
    /// events of such a cycle may be lost on the way: a busy machine, not the sender's fault.
    int xruns() const { return m_xruns.load(); }

    /// The messages received since the last call, oldest first.
    std::vector<std::vector<unsigned char>> take() {
        std::vector<std::vector<unsigned char>> bytes;
        for (TimedMessage &message : takeTimed())
            bytes.push_back(std::move(message.bytes));
        return bytes;
    }

    /// The same with their frames.
    std::vector<TimedMessage> takeTimed() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_received, {});
    }

private:
    static int process(jack_nframes_t frames, void *arg) {
        auto *self = static_cast<JackMidiReceiver *>(arg);
        void *buffer = jack_port_get_buffer(self->m_port, frames);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        const jack_nframes_t cycleStart = jack_last_frame_time(self->m_client);
        std::lock_guard lock(self->m_mutex);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) == 0)
                self->m_received.push_back(
                    {{event.buffer, event.buffer + event.size}, cycleStart + event.time});
        }
        return 0;
    }

    static int xrun(void *arg) {
        static_cast<JackMidiReceiver *>(arg)->m_xruns.fetch_add(1);
        return 0;
    }

    jack_client_t *m_client = nullptr;
    jack_port_t *m_port = nullptr;
    bool m_active = false;
    std::atomic<int> m_xruns{0};
    std::mutex m_mutex;
    std::vector<TimedMessage> m_received;
};

} // namespace ruvo::testing
