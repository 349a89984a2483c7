#pragma once
// Tells when the JACK server has gone away. RtMidi's JACK output spins for ever once its
// queue is full and nothing drains it, which happens when the server dies, so every send asks
// this watch first. It is a JACK client of its own, without ports, that only listens for the
// server's shutdown.

#include <atomic>
#include <memory>
#include <string>

namespace ruvo {

class JackServerWatch {
public:
    /// Connects to the running server (never starts one); nullptr when there is none.
    static std::unique_ptr<JackServerWatch> connect();
    ~JackServerWatch();
    JackServerWatch(const JackServerWatch &) = delete;
    JackServerWatch &operator=(const JackServerWatch &) = delete;

    /// True once the server has shut down or its connection broke.
    bool serverGone() const { return m_gone.load(std::memory_order_acquire); }

    /// Waits until `cycles` whole process cycles have run since the call (at most
    /// `timeoutMs` milliseconds, and not at all once the server is gone). Messages queued
    /// before it have then been delivered to the ports they go to.
    void waitForCycles(int cycles, int timeoutMs);

    /// Waits until the port of that full name has more than `connectionsBefore` connections
    /// in the graph the server runs (at most `timeoutMs` milliseconds, not at all once the
    /// server is gone). The server makes a connection at once but runs it only from the
    /// start of a later cycle, where it switches to the graph that has it: events written
    /// before then leave the port towards nobody. From then on every cycle carries them.
    void waitForConnection(const std::string &portName, int connectionsBefore, int timeoutMs);

    /// The connections of the port of that full name in the graph the server runs; -1 when
    /// there is no such port.
    int connectionCount(const std::string &portName) const;

    /// libjack writes every failed connection to stderr; a machine without a JACK server is
    /// the normal case of a desktop, not news for the user. Applies to the whole process.
    static void silenceJackMessages();

private:
    JackServerWatch() = default;
    void *m_client = nullptr;
    // Written by libjack's threads.
    std::atomic<bool> m_gone{false};
    std::atomic<unsigned> m_cycles{0};
};

} // namespace ruvo
