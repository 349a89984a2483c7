#include "files/file_update.h"

#include "files/file_lock.h"
#include "files/native_path.h"
#include "files/problem_text.h"
#include "files/safe_file.h"
#include "files/save_target.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ruvo::files {

namespace {

constexpr int kMostKeptCopies = 1000;

FileContent failedRead(const QString &path, const Problem &reason) {
    FileContent content;
    content.state = FileContent::State::Failed;
    content.error = Problem(Problem::Kind::CannotRead, path).because(reason);
    return content;
}

Problem notRegularReason(mode_t mode) {
    if (S_ISDIR(mode))
        return Problem::system(EISDIR);
    Problem reason(Problem::Kind::NotRegular);
    reason.fileType = fileTypeOf(mode);
    return reason;
}

// Reads to the end of the file whatever `sizeHint` says; the hint only sizes the buffer. On false,
// errno is still that of the failed read(), so the caller must take it before closing.
bool readAll(int fd, qint64 sizeHint, QByteArray &bytes) {
    bytes.reserve(sizeHint + 1);
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n > 0) {
            bytes.append(block, n);
            continue;
        }
        if (n == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Takes the file's lock for a save of `path`; the target is resolved first, so that two
// symlinks to one file share its lock.
std::optional<FileLock> lockFor(const QString &path, const SaveTarget &target, Problem *error,
                                const LockWait &wait) {
    Problem lockError;
    int openError = 0;
    auto lock = FileLock::acquire(pathFromNative(target.path), &lockError, &openError, wait);
    if (!lock && error) {
        // A lock file that could not be made fails for the reason the file itself would (a
        // missing or read-only folder); say it of the file.
        *error = Problem(Problem::Kind::CannotWrite, path)
                     .because(openError != 0 && openError != ELOOP ? Problem::system(openError)
                                                                   : lockError);
    }
    return lock;
}

/// The file a save of `path` writes (symlinks resolved), locked for the save, with the
/// temporaries an interrupted save left beside it removed.
struct LockedTarget {
    FileLock lock;
    QString path;
};

std::optional<LockedTarget> lockTarget(const QString &path, Problem *error,
                                       const LockWait &wait = {}) {
    const SaveTarget target = resolveSaveTarget(path);
    if (!target.ok) {
        if (error)
            *error = target.error;
        return std::nullopt;
    }
    auto lock = lockFor(path, target, error, wait);
    if (!lock)
        return std::nullopt;
    removeLeftTemporaries(target.path);
    return LockedTarget{std::move(*lock), pathFromNative(target.path)};
}

/// The signals that ask the process to end (SIGINT, SIGTERM, SIGHUP) held back on this thread
/// while it lives: a save that no one can give up (a settings change, a quick command's) takes
/// a few milliseconds, and a stop signal that comes meanwhile ends the process once the save
/// has removed its lock file and dropped its temporary file, not in the middle of it. A save
/// that can be given up (an export) stops at the signal instead: its caller catches it.
class StopSignalsHeldBack {
public:
    StopSignalsHeldBack() {
        sigset_t stop;
        sigemptyset(&stop);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stop, signal);
        m_held = ::pthread_sigmask(SIG_BLOCK, &stop, &m_before) == 0;
    }
    ~StopSignalsHeldBack() {
        if (m_held)
            ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    StopSignalsHeldBack(const StopSignalsHeldBack &) = delete;
    StopSignalsHeldBack &operator=(const StopSignalsHeldBack &) = delete;

private:
    sigset_t m_before{};
    bool m_held = false;
};

bool writeThrough(const QString &target, const std::function<bool(QIODevice &, Problem *)> &write,
                  Problem *error, const std::function<bool()> &cancelled = {}) {
    SafeFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.problem();
        return false;
    }
    Problem writeError;
    if (!write(file, &writeError)) {
        // the device's own problem names the file and the reason; a writer's own check
        // (a synthesizer that failed) says what it is
        const Problem deviceError = file.problem();
        file.cancel();
        if (error)
            *error = writeError ? writeError : deviceError;
        return false;
    }
    // a save given up while it was written is not put in place
    if (cancelled && cancelled()) {
        file.cancel();
        if (error)
            *error = Problem(Problem::Kind::CannotWrite, target)
                         .because(Problem(Problem::Kind::Cancelled));
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.problem();
        return false;
    }
    return true;
}

// Makes a new file holding `bytes`, and removes it again if it cannot be finished. O_EXCL makes a
// taken name fail with EEXIST, on which keepBeside() tries the next number.
bool copyTo(const QByteArray &path, const QByteArray &bytes, int *errorNumber) {
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *errorNumber = errno;
        return false;
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write() that returns 0 sets no errno, so it is reported as a full disk. The number is
        // taken before close() and unlink(), which may change errno.
        if (n <= 0) {
            *errorNumber = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(path.constData());
            return false;
        }
        written += n;
    }
    if (::fsync(fd) != 0) {
        *errorNumber = errno;
        ::close(fd);
        ::unlink(path.constData());
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

FileContent readRegularFile(const QString &path, qint64 mostBytes) {
    const QByteArray native = nativePath(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        return failedRead(path, Problem::system(errno));
    }
    if (!S_ISREG(info.st_mode))
        return failedRead(path, notRegularReason(info.st_mode));
    // without waiting, should a FIFO have taken the name since
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failedRead(path, Problem::system(errno));
    FileContent content;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const Problem reason =
            S_ISREG(info.st_mode) ? Problem::system(errno) : notRegularReason(info.st_mode);
        ::close(fd);
        return failedRead(path, reason);
    }
    const auto tooLarge = [&] {
        Problem larger(Problem::Kind::LargerThan);
        larger.number = mostBytes;
        FileContent large = failedRead(path, larger);
        large.tooLarge = true;
        return large;
    };
    if (mostBytes >= 0 && info.st_size > mostBytes) {
        ::close(fd);
        return tooLarge();
    }
    if (!readAll(fd, info.st_size, content.bytes)) {
        const int reason = errno;
        ::close(fd);
        return failedRead(path, Problem::system(reason));
    }
    ::close(fd);
    if (mostBytes >= 0 && content.bytes.size() > mostBytes)
        return tooLarge(); // it grew while it was read
    content.state = FileContent::State::Read;
    return content;
}

bool saveFile(const QString &path, const std::function<bool(QIODevice &, Problem *)> &write,
              Problem *error, const LockWait &wait) {
    // released after the lock (declared first), held from the moment the lock is taken
    std::optional<StopSignalsHeldBack> held;
    const auto target = lockTarget(path, error, wait);
    if (!target)
        return false;
    if (!wait.cancelled)
        held.emplace();
    return writeThrough(target->path, write, error, wait.cancelled);
}

bool saveBytes(const QString &path, const QByteArray &bytes, Problem *error) {
    return saveFile(
        path, [&bytes](QIODevice &out, Problem *) { return out.write(bytes) == bytes.size(); },
        error);
}

bool updateFile(const QString &path,
                const std::function<std::optional<QByteArray>(
                    const FileContent &now, const QString &target, Problem *error)> &change,
                Problem *error) {
    std::optional<StopSignalsHeldBack> held;
    const auto target = lockTarget(path, error);
    if (!target)
        return false;
    held.emplace();
    const QString &targetPath = target->path;
    const FileContent now = readRegularFile(targetPath);
    if (now.state == FileContent::State::Failed) {
        if (error)
            *error =
                Problem(Problem::Kind::CannotWrite, path)
                    .because(
                        Problem(Problem::Kind::UnreadableToRewrite).because(now.error.reason()));
        return false;
    }
    const std::optional<QByteArray> bytes = change(now, targetPath, error);
    if (!bytes)
        return false;
    return writeThrough(
        targetPath,
        [&bytes](QIODevice &out, Problem *) { return out.write(*bytes) == bytes->size(); }, error);
}

std::optional<QString> keepBeside(const QString &path, const QByteArray &bytes,
                                  const QString &suffix, Problem *error) {
    const QByteArray original = nativePath(path);
    const QByteArray base = nativePath(path + suffix);
    for (int number = 0; number <= kMostKeptCopies; ++number) {
        const QByteArray name = number == 0 ? base : base + '.' + QByteArray::number(number);
        if (::link(original.constData(), name.constData()) == 0)
            return pathFromNative(name);
        int reason = errno;
        if (reason == EEXIST)
            continue;
        // no hard links here (or not for this file): a copy does as well
        if (reason == EPERM || reason == EOPNOTSUPP || reason == EXDEV || reason == EMLINK) {
            if (copyTo(name, bytes, &reason))
                return pathFromNative(name);
            if (reason == EEXIST)
                continue;
        }
        if (error) {
            *error = Problem(Problem::Kind::CannotKeep, path).because(Problem::system(reason));
            error->otherPath = pathFromNative(name);
        }
        return std::nullopt;
    }
    if (error) {
        *error = Problem(Problem::Kind::KeepNamesTaken, path);
        error->otherPath = path + suffix;
        error->number = kMostKeptCopies;
    }
    return std::nullopt;
}

bool makeFolders(const QString &folder, Problem *error) {
    const QByteArray native = nativePath(folder);
    if (native.isEmpty())
        return true;
    // every folder on the way, from the top down
    for (qsizetype end = 1; end <= native.size(); ++end) {
        if (end < native.size() && native[end] != '/')
            continue;
        const QByteArray part = native.first(end);
        if (part.endsWith('/'))
            continue;
        if (::mkdir(part.constData(), 0777) == 0)
            continue;
        int reason = errno;
        struct stat info {};
        if (::stat(part.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            reason = ENOTDIR;
        }
        if (error)
            *error = Problem(Problem::Kind::CannotMakeFolder, pathFromNative(part))
                         .because(Problem::system(reason));
        return false;
    }
    return true;
}

} // namespace ruvo::files
