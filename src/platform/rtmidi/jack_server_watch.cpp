/*
 * Joins a running JACK server as a separate client and turns what libjack's threads report into
 * two atomics, a shutdown flag and a cycle counter. connect() makes the object and registers the
 * callbacks that write them; the waiting methods poll them every millisecond from the caller's
 * thread, and each poll ends on success, on shutdown or at its timeout. Every libjack function is
 * looked up by name, so each use first checks that it was found.
 */
#include "platform/rtmidi/jack_server_watch.h"

#include <dlfcn.h>
#include <jack/jack.h>

#include <chrono>
#include <thread>

namespace ruvo {

namespace {

// libjack comes with RtMidi; its functions are looked up at run time rather than linked, so
// that the program needs nothing beyond RtMidi's own dependencies.
template <typename Function> Function *jackFunction(const char *name) {
    // Null when no loaded library exports the name. The callers pass decltype of the jack.h
    // declaration, so the pointer has the exact signature.
    return reinterpret_cast<Function *>(dlsym(RTLD_DEFAULT, name));
}

void ignoreJackMessage(const char *) {}

// `arg` is the watch's m_gone; the release store pairs with the acquire load in serverGone().
void onShutdown(jack_status_t, const char *, void *arg) {
    static_cast<std::atomic<bool> *>(arg)->store(true, std::memory_order_release);
}

int onCycle(jack_nframes_t, void *arg) {
    static_cast<std::atomic<unsigned> *>(arg)->fetch_add(1, std::memory_order_release);
    // JACK takes any other result as a failed cycle.
    return 0;
}

} // namespace

void JackServerWatch::silenceJackMessages() {
    // The static's initialiser runs once per process, even when several threads arrive together.
    static const bool done = [] {
        if (auto *setError =
                jackFunction<decltype(jack_set_error_function)>("jack_set_error_function"))
            setError(&ignoreJackMessage);
        if (auto *setInfo =
                jackFunction<decltype(jack_set_info_function)>("jack_set_info_function"))
            setInfo(&ignoreJackMessage);
        return true;
    }();
    (void)done;
}

std::unique_ptr<JackServerWatch> JackServerWatch::connect() {
    silenceJackMessages();
    auto *open = jackFunction<decltype(jack_client_open)>("jack_client_open");
    auto *onInfoShutdown = jackFunction<decltype(jack_on_info_shutdown)>("jack_on_info_shutdown");
    auto *setProcess =
        jackFunction<decltype(jack_set_process_callback)>("jack_set_process_callback");
    auto *activate = jackFunction<decltype(jack_activate)>("jack_activate");
    if (!open || !onInfoShutdown || !setProcess || !activate)
        return nullptr;
    jack_status_t status{};
    jack_client_t *client = open("ruvo-watch", JackNoStartServer, &status);
    if (!client)
        return nullptr;
    // From here the watch owns the client, so a failed activation below closes it through the
    // destructor.
    std::unique_ptr<JackServerWatch> watch(new JackServerWatch);
    watch->m_client = client;
    // libjack calls these from its threads until the client is closed; the flag and the
    // counter outlive the client.
    onInfoShutdown(client, &onShutdown, &watch->m_gone);
    // Both callbacks go in before activation, because JACK accepts them only for an inactive
    // client.
    setProcess(client, &onCycle, &watch->m_cycles);
    if (activate(client) != 0)
        return nullptr;
    return watch;
}

void JackServerWatch::waitForCycles(int cycles, int timeoutMs) {
    // The unsigned difference stays right when the counter wraps: from 4294967295, two more cycles
    // give 1, and 1 - 4294967295 is 2.
    const unsigned start = m_cycles.load(std::memory_order_acquire);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!serverGone() &&
           m_cycles.load(std::memory_order_acquire) - start < static_cast<unsigned>(cycles) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int JackServerWatch::connectionCount(const std::string &portName) const {
    static auto *byName = jackFunction<decltype(jack_port_by_name)>("jack_port_by_name");
    static auto *connected = jackFunction<decltype(jack_port_connected)>("jack_port_connected");
    if (!byName || !connected)
        return -1;
    const jack_port_t *port = byName(static_cast<jack_client_t *>(m_client), portName.c_str());
    return port ? connected(port) : -1;
}

// A port that is not found counts as -1, so the wait goes on for it too. With `connectionsBefore`
// 1, a count of 1 keeps waiting and 2 ends it.
void JackServerWatch::waitForConnection(const std::string &portName, int connectionsBefore,
                                        int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!serverGone() && connectionCount(portName) <= connectionsBefore &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

JackServerWatch::~JackServerWatch() {
    if (!m_client)
        return;
    if (auto *close = jackFunction<decltype(jack_client_close)>("jack_client_close"))
        close(static_cast<jack_client_t *>(m_client));
}

} // namespace ruvo
