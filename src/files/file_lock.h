#pragma once
// The lock that makes the changes of one file take turns: an advisory lock (flock) on the file
// "<file>.lock" beside it. The kernel drops the lock when its holder ends, however it ends,
// so a holder that died never delays anyone: the presence of the lock file means nothing,
// only a live holder counts. A waiter can say that it waits. One that cannot give the wait up
// sleeps in the kernel and gets the lock as soon as the holder lets it go; one that can sleeps
// until the holder closes the lock file (an inotify watch on it wakes it), takes the lock at
// once, and looks now and then whether to give up. The holder removes the lock file when it is
// done; a waiter that then finds it holds the lock of a removed file tries again on the new
// one.

#include "interfaces/problem.h"

#include <QString>
#include <functional>
#include <optional>

namespace ruvo::files {

/// What a save that finds the file's lock held does while it waits.
struct LockWait {
    /// Called with true when another holds the lock and the wait begins, with false when it
    /// ends (the lock taken or the wait given up); not at all when the lock was free. On the
    /// thread that waits.
    std::function<void(bool waiting)> waiting;
    /// Asked while the wait lasts, at least every kCheckMs; true gives the wait up. Empty: the
    /// wait lasts until the lock is taken.
    std::function<bool()> cancelled;

    /// How often a waiter that can give up looks again without being woken, milliseconds: it
    /// sees a cancel that soon, and a lock let go where the file system tells no watch (a
    /// network's).
    static constexpr int kCheckMs = 50;
};

class FileLock {
public:
    /// Waits until this process holds the lock of `file` (the file itself need not exist).
    /// nullopt with `error` set (the lock file's path and the system's reason) when the lock
    /// file cannot be made or locked, or `wait` gave the wait up; `openError` then gets the
    /// system's error number when the lock file could not be opened at all (the folder's
    /// fault: missing, read-only), else 0.
    static std::optional<FileLock> acquire(const QString &file, Problem *error,
                                           int *openError = nullptr, const LockWait &wait = {});

    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    /// Removes the lock file and lets the lock go.
    ~FileLock();

    /// "<file>.lock".
    static QString lockPathOf(const QString &file);

private:
    FileLock(int fd, QByteArray path) : m_fd(fd), m_path(std::move(path)) {}
    void release();

    int m_fd = -1;
    QByteArray m_path;
};

} // namespace ruvo::files
