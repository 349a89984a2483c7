#pragma once
// The lock that makes the changes of one file take turns: an advisory lock (flock) on the file
// "<file>.lock" beside it. The kernel drops the lock when its holder ends, however it ends,
// so a holder that died never delays anyone: the presence of the lock file means nothing,
// only a live holder counts. A waiting process sleeps in the kernel and gets the lock as soon
// as the holder lets it go. The holder removes the lock file when it is done; a waiter that
// then finds it holds the lock of a removed file tries again on the new one.

#include <QString>
#include <optional>

namespace ruvo::files {

class FileLock {
public:
    /// Waits until this process holds the lock of `file` (the file itself need not exist).
    /// nullopt with `error` set (the lock file's path and the system's reason) when the lock
    /// file cannot be made or locked; `openError` then gets the system's error number when the
    /// lock file could not be opened at all (the folder's fault: missing, read-only), else 0.
    static std::optional<FileLock> acquire(const QString &file, QString *error,
                                           int *openError = nullptr);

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
