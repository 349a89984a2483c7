#include "files/file_lock.h"

#include "files/native_path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ruvo::files {

namespace {

void setError(QString *error, const QByteArray &lockPath, const QString &reason) {
    if (error)
        *error = QStringLiteral("cannot lock %1: %2").arg(pathFromNative(lockPath), reason);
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

bool lockExclusively(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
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

std::optional<FileLock> FileLock::acquire(const QString &file, QString *error, int *openError) {
    const QByteArray path = nativePath(lockPathOf(file));
    if (openError)
        *openError = 0;
    for (;;) {
        const int fd = openLockFile(path);
        if (fd < 0) {
            if (openError)
                *openError = errno;
            setError(error, path, systemReason(errno));
            return std::nullopt;
        }
        struct stat info {};
        const bool statted = ::fstat(fd, &info) == 0;
        if (!statted || !S_ISREG(info.st_mode)) {
            const int reason = errno;
            ::close(fd);
            setError(error, path,
                     statted ? QStringLiteral("it is not a regular file") : systemReason(reason));
            return std::nullopt;
        }
        if (!lockExclusively(fd)) {
            const int reason = errno;
            ::close(fd);
            setError(error, path, systemReason(reason));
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
    ::close(m_fd);
    m_fd = -1;
}

} // namespace ruvo::files
