#include "platform/realtime/stop_signals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ruvo {

namespace {

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

// What the handler may touch: a lock-free atomic and the pipe's write end, set before the
// handlers are installed and cleared after they are gone.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> g_caught{0};
std::atomic<int> g_writeFd{-1};
std::atomic<bool> g_installed{false};

struct SavedAction {
    int signal = 0;
    struct sigaction action {};
    bool replaced = false;
};
std::array<SavedAction, kStopSignals.size()> g_saved;

void onStopSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    g_caught.compare_exchange_strong(none, signal);
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const char byte = 1;
        // Non-blocking: a full pipe is readable already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool wasIgnored(const struct sigaction &action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

} // namespace

StopSignals::StopSignals() {
    // One set of handlers for the process: a second object while one lives catches nothing.
    if (g_installed.exchange(true)) {
        m_inert = true;
        return;
    }
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_readFd = fds[0];
        m_writeFd = fds[1];
    }
    g_caught.store(0);
    g_writeFd.store(m_writeFd);
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        SavedAction &saved = g_saved[i];
        saved = {};
        saved.signal = kStopSignals[i];
        if (::sigaction(saved.signal, nullptr, &saved.action) != 0 || wasIgnored(saved.action))
            continue;
        struct sigaction action {};
        action.sa_handler = &onStopSignal;
        sigemptyset(&action.sa_mask);
        // Once only: the same signal again gets its default action. The libraries' calls go
        // on after the handler; the waits of this class are woken by the pipe.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        saved.replaced = ::sigaction(saved.signal, &action, nullptr) == 0;
    }
}

StopSignals::~StopSignals() {
    if (m_inert)
        return;
    for (SavedAction &saved : g_saved) {
        if (saved.replaced)
            ::sigaction(saved.signal, &saved.action, nullptr);
        saved.replaced = false;
    }
    g_writeFd.store(-1);
    if (m_readFd >= 0)
        ::close(m_readFd);
    if (m_writeFd >= 0)
        ::close(m_writeFd);
    g_installed.store(false);
}

int StopSignals::received() const {
    return g_caught.load();
}

int StopSignals::caught() {
    return g_caught.load();
}

bool StopSignals::sleepUntil(std::chrono::steady_clock::time_point deadline) const {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        if (received() != 0)
            return false;
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero())
            return true;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining);
        const auto nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(remaining - seconds);
        const timespec timeout{static_cast<time_t>(seconds.count()),
                               static_cast<long>(nanoseconds.count())};
        pollfd wake{m_readFd, POLLIN, 0};
        // Without a pipe the wait is a plain sleep; the flag is still read when it ends.
        ::ppoll(&wake, m_readFd >= 0 ? 1 : 0, &timeout, nullptr);
    }
}

int StopSignals::endBy(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    return 128 + signal;
}

} // namespace ruvo
