#pragma once
// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP), caught so that it ends in
// order: the playback stopped, the MIDI device closed with All Notes Off. The handler only
// records the signal and writes one byte to a pipe; the program's own thread does the work
// when it next looks (a check after a yield, a wait that the pipe wakes, a socket notifier).

#include <chrono>

namespace ruvo {

class StopSignals {
public:
    /// Catches SIGINT, SIGTERM and SIGHUP until destroyed. A signal that was ignored when this
    /// object was made stays ignored (a `nohup` run keeps ignoring its hang-up, a background
    /// job its Ctrl-C). Each is caught once: the same signal again ends the program at once,
    /// should the orderly end hang. One object at a time: one made while another lives catches
    /// nothing of its own.
    StopSignals();
    /// Gives each signal the handling it had before.
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    /// The first signal caught since this object was made; 0 while none.
    int received() const;

    /// Becomes readable when a signal has come and stays so: for a socket notifier or poll.
    int readFd() const { return m_readFd; }

    /// Waits until `deadline`; false, at once, when a signal has come or comes meanwhile.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline) const;

    /// The first signal caught by any of these objects since the last one was made (it may
    /// be gone by now); 0 while none.
    static int caught();

    /// Ends the process as `signal` ends it by default, so that whoever waits for it (a shell,
    /// a script's loop) sees it ended by that signal, reported as exit status 128 + `signal`.
    /// Flush what must be written first. Returns 128 + `signal` should the process survive.
    static int endBy(int signal);

private:
    int m_readFd = -1;
    int m_writeFd = -1;
    bool m_inert = false;
};

} // namespace ruvo
