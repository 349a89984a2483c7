#include "files/file_lock.h"

#include "files/native_path.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ruvo::files {

namespace {

void setError(Problem *error, const QByteArray &lockPath, const Problem &reason) {
    if (error)
        *error = Problem(Problem::Kind::CannotLock, pathFromNative(lockPath)).because(reason);
}

int openLockFile(const QByteArray &path) {
    // never through a symlink, and never waiting on a FIFO someone put there
    constexpr int kFlags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.constData(), O_RDWR | kFlags, 0666);
    // a lock file of another user that we may not write still locks
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | kFlags, 0666);
    return fd;
}

/// One acquire's wait: it is told once when it begins and once when it ends.
class Waiter {
public:
    explicit Waiter(const LockWait &wait) : m_wait(wait) {}
    ~Waiter() {
        if (m_began && m_wait.waiting)
            m_wait.waiting(false);
    }
    Waiter(const Waiter &) = delete;
    Waiter &operator=(const Waiter &) = delete;

    void begin() {
        if (m_began)
            return;
        m_began = true;
        if (m_wait.waiting)
            m_wait.waiting(true);
    }
    bool canGiveUp() const { return static_cast<bool>(m_wait.cancelled); }
    bool givenUp() const { return m_wait.cancelled && m_wait.cancelled(); }

private:
    const LockWait &m_wait;
    bool m_began = false;
};

/// Reads whatever `instance` has to tell, without waiting.
void drain(int instance) {
    alignas(inotify_event) char events[4096];
    while (::read(instance, events, sizeof events) > 0) {
    }
}

/// This thread's inotify instance, made by its first wait and kept for the thread's life, or
/// -1 where there is none: closing one waits for a grace period of the kernel, 5 to 21 ms
/// here, which every wait would otherwise add to its end.
int threadInotify() {
    struct Instance {
        int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ~Instance() {
            if (fd >= 0)
                ::close(fd);
        }
    };
    thread_local const Instance instance;
    return instance.fd;
}

/// A watch that wakes a sleep when the file open at `fd` is closed by anyone (which is when a
/// holder lets its lock go, however it ends) or loses its name. Without inotify, a sleep
/// lasts LockWait::kCheckMs.
class CloseWatch {
public:
    explicit CloseWatch(int fd) : m_instance(threadInotify()) {
        if (m_instance < 0)
            return;
        // the file itself, even once its name has gone or names another
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        m_watch =
            ::inotify_add_watch(m_instance, self.constData(),
                                IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ATTRIB | IN_DELETE_SELF);
        drain(m_instance); // news of an earlier wait of this thread
    }
    ~CloseWatch() {
        if (m_watch >= 0)
            ::inotify_rm_watch(m_instance, m_watch);
    }
    CloseWatch(const CloseWatch &) = delete;
    CloseWatch &operator=(const CloseWatch &) = delete;

    /// Sleeps until the file has news or LockWait::kCheckMs have passed.
    void sleep() const {
        pollfd entry{m_watch >= 0 ? m_instance : -1, POLLIN, 0};
        if (::poll(&entry, 1, LockWait::kCheckMs) > 0)
            drain(m_instance);
    }

private:
    int m_instance;
    int m_watch = -1;
};

enum class Locking { Locked, Failed, GivenUp };

/// One try that does not wait: Locked, Failed (with the system's error number in `reason`),
/// or nullopt while another holds the lock.
std::optional<Locking> tryLock(int fd, int *reason) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Locking::Locked;
    if (errno == EWOULDBLOCK || errno == EINTR)
        return std::nullopt;
    *reason = errno;
    return Locking::Failed;
}

/// The kernel's own wait for the lock of `fd`: it ends the moment the holder lets go.
Locking waitInTheKernel(int fd, int *reason) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            *reason = errno;
            return Locking::Failed;
        }
    }
    return Locking::Locked;
}

/// Takes the lock of `fd`, waiting while another holds it: in the kernel when the wait cannot
/// be given up, else asleep on a watch of the lock file, looking at the wait's cancel now and
/// then.
Locking lockExclusively(int fd, Waiter &waiter, int *reason) {
    if (const auto now = tryLock(fd, reason))
        return *now;
    waiter.begin();
    if (!waiter.canGiveUp())
        return waitInTheKernel(fd, reason);
    // The watch is in place before the next try, so a release after that try wakes the sleep.
    const CloseWatch watch(fd);
    for (;;) {
        if (const auto now = tryLock(fd, reason))
            return *now;
        if (waiter.givenUp())
            return Locking::GivenUp;
        watch.sleep();
    }
}

// True when `path` still names the file that `fd` holds open.
bool stillNamed(int fd, const QByteArray &path) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

QString FileLock::lockPathOf(const QString &file) {
    return file + QStringLiteral(".lock");
}

std::optional<FileLock> FileLock::acquire(const QString &file, Problem *error, int *openError,
                                          const LockWait &wait) {
    const QByteArray path = nativePath(lockPathOf(file));
    if (openError)
        *openError = 0;
    Waiter waiter(wait);
    for (;;) {
        const int fd = openLockFile(path);
        if (fd < 0) {
            if (openError)
                *openError = errno;
            setError(error, path, Problem::system(errno));
            return std::nullopt;
        }
        struct stat info {};
        const bool statted = ::fstat(fd, &info) == 0;
        if (!statted || !S_ISREG(info.st_mode)) {
            const int reason = errno;
            ::close(fd);
            setError(error, path,
                     statted ? Problem(Problem::Kind::NotRegular) : Problem::system(reason));
            return std::nullopt;
        }
        int reason = 0;
        const Locking locking = lockExclusively(fd, waiter, &reason);
        if (locking != Locking::Locked) {
            ::close(fd);
            setError(error, path,
                     locking == Locking::GivenUp ? Problem(Problem::Kind::WaitGivenUp)
                                                 : Problem::system(reason));
            return std::nullopt;
        }
        // The holder before us removes the file it locked once it is done; a lock on a
        // removed file keeps no one out, so take the lock of the file that is there now.
        if (stillNamed(fd, path))
            return FileLock(fd, path);
        ::close(fd);
    }
}

FileLock::FileLock(FileLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

FileLock &FileLock::operator=(FileLock &&other) noexcept {
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    if (m_fd < 0)
        return;
    // removed while still held, so that no one can lock this file and believe it current
    ::unlink(m_path.constData());
    // Let go before the close: the close wakes the waiters' watches, and the kernel tells of
    // a close before it drops the lock a close drops.
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace ruvo::files
