#include "platform/jack/jack_midi_output.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <chrono>
#include <thread>

namespace ruvo {

namespace {

// Longest wait at close for the messages to be delivered, should the server stall.
constexpr int kFlushTimeoutMs = 250;
// Longest wait at open for the peer to take the connection and the server to run it.
constexpr int kConnectTimeoutMs = 1000;
// How long a server may run no cycle before a send that waits for room gives up.
constexpr int kStallMs = 1000;

void ignoreJackMessage(const char *) {}

/// libjack writes every failed connection to stderr; a machine without a JACK server is the
/// normal case of a desktop, not news for the user. Applies to the whole process.
void silenceJackMessages() {
    static const bool done = [] {
        jack_set_error_function(&ignoreJackMessage);
        jack_set_info_function(&ignoreJackMessage);
        return true;
    }();
    (void)done;
}

std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Polls `done` every millisecond until it holds or `timeoutMs` have passed.
template <typename Done> void waitUntil(Done done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

JackMidiOutput::JackMidiOutput(QString clientName) : m_clientName(std::move(clientName)) {}

JackMidiOutput::~JackMidiOutput() {
    close();
    closeClient();
}

bool JackMidiOutput::connect() {
    if (m_client)
        return true;
    silenceJackMessages();
    jack_status_t status{};
    m_client = jack_client_open(m_clientName.toUtf8().constData(), JackNoStartServer, &status);
    if (!m_client)
        return false;
    m_gone.store(false);
    // libjack calls these from its threads until the client is closed. The client stays
    // active as long as it lives: a client deactivated and then closed right after a peer of
    // its went away waited out the server's whole timeout (five seconds) now and then.
    jack_on_info_shutdown(m_client, &JackMidiOutput::shutdown, this);
    if (jack_set_process_callback(m_client, &JackMidiOutput::process, this) != 0 ||
        jack_activate(m_client) != 0) {
        closeClient();
        return false;
    }
    return true;
}

void JackMidiOutput::closeClient() {
    if (!m_client)
        return;
    // On a server that is gone this returns at once: libjack knows it cannot ask it.
    jack_client_close(m_client);
    m_client = nullptr;
    m_port = nullptr;
    m_writtenPort.store(nullptr);
    m_open = false;
    discardQueued();
}

void JackMidiOutput::discardQueued() {
    // Only while the process callback leaves the queue alone: its consumer side is this
    // thread's then.
    while (m_messages.front())
        m_messages.pop();
}

void JackMidiOutput::refreshPorts() {
    m_ports.clear();
    m_listed = true;
    // A client whose server has gone is of no further use; a new one connects should a
    // server run again.
    if (serverGone())
        closeClient();
    if (!connect())
        return;
    const char **ports = jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (!ports)
        return;
    for (const char **port = ports; *port; ++port)
        m_ports.emplace_back(*port);
    jack_free(static_cast<void *>(ports));
}

int JackMidiOutput::deviceCount() {
    refreshPorts();
    return static_cast<int>(m_ports.size());
}

QString JackMidiOutput::deviceName(int index) {
    if (!m_listed)
        refreshPorts();
    if (index < 0 || index >= static_cast<int>(m_ports.size()))
        return {};
    return QString::fromStdString(m_ports[static_cast<std::size_t>(index)]);
}

bool JackMidiOutput::open(int index) {
    close();
    if (serverGone())
        closeClient();
    if (!m_listed)
        refreshPorts();
    if (index == -1)
        index = 0;
    if (index < 0 || index >= static_cast<int>(m_ports.size()) || !connect())
        return false;
    m_open = openPort(m_ports[static_cast<std::size_t>(index)]);
    return m_open;
}

bool JackMidiOutput::openPort(const std::string &peer) {
    m_port = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!m_port)
        return false;
    m_periodFrames.store(jack_get_buffer_size(m_client), std::memory_order_relaxed);
    m_sampleRate = jack_get_sample_rate(m_client);
    m_placement.reset();
    m_stalledAtCycle.reset();
    m_writtenPort.store(m_port);
    if (!connectTo(peer)) {
        closePort();
        return false;
    }
    waitForConnection();
    return !serverGone();
}

bool JackMidiOutput::connectTo(const std::string &peer) {
    // The peer is found by its name: should it have gone since the count, this fails. A port
    // shows before its client is active, and the server connects only active clients: a peer
    // that is starting is given a moment.
    bool connected = false;
    waitUntil(
        [&] {
            connected = jack_connect(m_client, jack_port_name(m_port), peer.c_str()) == 0;
            return connected || serverGone() || !jack_port_by_name(m_client, peer.c_str());
        },
        kConnectTimeoutMs);
    return connected;
}

void JackMidiOutput::waitForConnection() {
    // The server makes a connection at once but runs it only from the start of a later
    // cycle, where it switches to the graph that has it; what is written before then leaves
    // the port towards nobody (a playback would lose its first program changes).
    waitUntil([this] { return serverGone() || jack_port_connected(m_port) > 0; },
              kConnectTimeoutMs);
}

void JackMidiOutput::close() {
    if (!m_open)
        return;
    m_open = false;
    if (serverGone()) {
        closeClient();
        return;
    }
    waitUntilDelivered();
    closePort();
}

void JackMidiOutput::waitUntilDelivered() {
    // Every message is taken in the cycle it is due in; the receivers have it once that cycle
    // has ended, which the start of the one after the next shows surely.
    waitUntil([this] { return serverGone() || m_messages.empty(); }, kFlushTimeoutMs);
    waitForCycles(2);
}

void JackMidiOutput::waitForCycles(std::uint32_t cycles) {
    const std::uint32_t start = m_cycles.load();
    waitUntil([&] { return serverGone() || m_cycles.load() - start >= cycles; }, kFlushTimeoutMs);
}

void JackMidiOutput::closePort() {
    // The process callback lets go of the port first. One that began before it was taken
    // away ends before the count of cycles moves on from what it reads now; every later one
    // finds no port.
    m_writtenPort.store(nullptr);
    waitForCycles(1);
    discardQueued();
    jack_port_unregister(m_client, m_port);
    m_port = nullptr;
}

bool JackMidiOutput::sendShortMessage(std::uint32_t message) {
    if (!m_open || serverGone())
        return false;
    TimedMessage timed;
    const unsigned char status = message & 0xFF;
    timed.bytes = {status, static_cast<unsigned char>((message >> 8) & 0xFF),
                   static_cast<unsigned char>((message >> 16) & 0xFF)};
    const unsigned kind = status & 0xF0;
    timed.size = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    const FramePlacement::Server server{
        jack_frame_time(m_client), m_firstUnwritten.load(std::memory_order_acquire),
        m_periodFrames.load(std::memory_order_relaxed), m_sampleRate};
    timed.dueFrame = m_placement.dueFrame(steadyNowNs(), server);
    return m_messages.push(timed) || pushWhenThereIsRoom(timed);
}

bool JackMidiOutput::pushWhenThereIsRoom(const TimedMessage &timed) {
    // A full queue is one the process callback drains a port buffer a cycle: the sender waits
    // for it, rather than lose a note-off, as long as the server runs its cycles. Once it has
    // run none for a while, the sends that find the queue full fail at once until it does.
    std::uint32_t cycles = m_cycles.load();
    if (m_stalledAtCycle == cycles)
        return false;
    m_stalledAtCycle.reset();
    bool pushed = false;
    auto lastCycle = std::chrono::steady_clock::now();
    while (!pushed && !serverGone() &&
           std::chrono::steady_clock::now() - lastCycle < std::chrono::milliseconds(kStallMs)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (const std::uint32_t now = m_cycles.load(); now != cycles) {
            cycles = now;
            lastCycle = std::chrono::steady_clock::now();
        }
        pushed = m_messages.push(timed);
    }
    if (!pushed && !serverGone())
        m_stalledAtCycle = cycles;
    return pushed;
}

int JackMidiOutput::process(jack_nframes_t frames, void *arg) {
    auto &self = *static_cast<JackMidiOutput *>(arg);
    const jack_nframes_t cycleStart = jack_last_frame_time(self.m_client);
    if (jack_port_t *port = self.m_writtenPort.load()) {
        if (void *buffer = jack_port_get_buffer(port, frames)) {
            jack_midi_clear_buffer(buffer);
            self.writeDueMessages(buffer, cycleStart, frames);
        }
    }
    self.m_periodFrames.store(frames, std::memory_order_relaxed);
    self.m_firstUnwritten.store(cycleStart + frames, std::memory_order_release);
    self.m_cycles.fetch_add(1);
    return 0;
}

void JackMidiOutput::writeDueMessages(void *buffer, jack_nframes_t cycleStart,
                                      jack_nframes_t frames) {
    std::uint32_t earliest = 0;
    while (const TimedMessage *next = m_messages.front()) {
        const std::optional<std::uint32_t> offset =
            FramePlacement::offsetInCycle(next->dueFrame, cycleStart, frames, earliest);
        if (!offset)
            break;
        // A full port buffer keeps the rest for the next cycle.
        if (jack_midi_event_write(buffer, *offset, next->bytes.data(), next->size) != 0)
            break;
        earliest = *offset;
        m_messages.pop();
    }
}

void JackMidiOutput::shutdown(jack_status_t, const char *, void *arg) {
    static_cast<JackMidiOutput *>(arg)->m_gone.store(true);
}

} // namespace ruvo
