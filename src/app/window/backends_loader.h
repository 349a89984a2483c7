#pragma once
// The window program's backends module (window_backends.h), opened with dlopen the first time
// it is needed, and the backends of the run, made on a thread of their own so that the window
// keeps drawing and answering meanwhile. The program shows its window with Qt and the core
// alone; it asks for the backends once the window is on the screen, or earlier where a command
// needs one (a tone, a MIDI device, a stress mark, a save).

#include "app/window/window_backends.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ruvo {

class AbsentBackendsModule;

/// Where the window program finds its module: installed (and built) at the same place
/// relative to the program, as ruvo-cli finds the full command line.
QString backendsModuleBesideProgram();

class BackendsLoader {
public:
    /// The module file at `path`; nothing is opened yet.
    explicit BackendsLoader(QString path = backendsModuleBesideProgram());
    /// Waits for the thread that makes the backends, then drops them. The module stays
    /// loaded to the end of the process.
    ~BackendsLoader();
    BackendsLoader(const BackendsLoader &) = delete;
    BackendsLoader &operator=(const BackendsLoader &) = delete;

    /// The module, opened now if it is not open yet; any thread. When it cannot be opened,
    /// the program says why on stderr, once, and gets a module of no devices: silent tones,
    /// no MIDI device, no stress marks, every save refused with that reason.
    const BackendsModule &module();

    /// The options the backends are made with; set before they are asked for.
    void setOptions(BackendsOptions options) { m_options = std::move(options); }

    /// Starts making the backends on a thread of its own unless that has begun.
    void makeInBackground();

    /// Becomes readable once the backends are there, and stays so: for a socket notifier, so
    /// that the window thread learns of them without a call handed across threads.
    int madeFd() const { return m_madeRead; }

    /// The backends, made now (or waited for, while that thread makes them) when they are not
    /// there yet; any thread.
    WindowBackends &backends();

    /// Whether backends() answers without waiting.
    bool made() const { return m_made.load(); }

private:
    /// Starts the thread unless it has begun; m_mutex held.
    void startLocked();
    void make();

    QString m_path;
    BackendsOptions m_options;

    std::mutex m_moduleMutex;
    const BackendsModule *m_module = nullptr;
    std::unique_ptr<AbsentBackendsModule> m_absentModule;

    std::mutex m_mutex;
    std::condition_variable m_madeSignal;
    std::thread m_maker;
    bool m_makeHere = false; ///< no thread could start: backends() makes them
    std::unique_ptr<WindowBackends> m_backends;
    std::atomic<bool> m_made{false};
    int m_madeRead = -1;
    int m_madeWrite = -1;
};

} // namespace ruvo
