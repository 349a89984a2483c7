#include "files/safe_file.h"

#include "files/native_path.h"
#include "files/problem_text.h"
#include "files/save_target.h"

#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ruvo::files {

namespace {

constexpr int kNameAttempts = 100;
constexpr qsizetype kRandomLetters = 6;
// so that ".NAME.ruvo-XXXXXX" stays within the longest name the file systems allow
constexpr qsizetype kLongestNamePart = 200;

QByteArray temporaryPrefix(const QByteArray &name) {
    return '.' + name.left(kLongestNamePart) + ".ruvo-";
}

QByteArray temporaryName(const QByteArray &name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray out = temporaryPrefix(name);
    for (qsizetype i = 0; i < kRandomLetters; ++i)
        out.append(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))]);
    return out;
}

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

void failWritesPastTheSizeLimit() {
    ::signal(SIGXFSZ, SIG_IGN);
}

bool isTemporaryNameOf(const QByteArray &entry, const QByteArray &name) {
    const QByteArray prefix = temporaryPrefix(name);
    if (entry.size() != prefix.size() + kRandomLetters || !entry.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i)
        if (!isLetterOrDigit(entry[i]))
            return false;
    return true;
}

void removeLeftTemporaries(const QByteArray &path) {
    const QByteArray name = nameOf(path);
    DIR *folder = ::opendir(folderOf(path).constData());
    if (!folder)
        return;
    const int folderFd = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray entryName(entry->d_name);
        struct stat info {};
        if (isTemporaryNameOf(entryName, name) &&
            ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(folder);
}

SafeFile::SafeFile(QString path) : SafeFile(std::move(path), Options{}) {}

SafeFile::SafeFile(QString path, Options options) : m_path(std::move(path)), m_options(options) {}

SafeFile::~SafeFile() {
    cancel();
}

QString SafeFile::targetPath() const {
    return pathFromNative(m_target);
}

bool SafeFile::fail(int errorNumber) {
    return fail(cannotWrite(m_path, Problem::system(errorNumber)));
}

bool SafeFile::fail(const Problem &problem) {
    closeHandles();
    if (isOpen())
        QIODevice::close();
    setProblem(problem);
    m_failed = true;
    return false;
}

Problem deviceProblem(const QIODevice &device) {
    if (const auto *file = dynamic_cast<const SafeFile *>(&device))
        return file->problem();
    return Problem::text(device.errorString());
}

void SafeFile::setProblem(const Problem &problem) {
    m_problem = problem;
    setErrorString(englishText(problem));
}

void SafeFile::closeHandles() {
    if (!m_tempName.isEmpty() && m_folderFd >= 0)
        ::unlinkat(m_folderFd, m_tempName.constData(), 0);
    m_tempName.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_fd = -1;
    m_folderFd = -1;
    m_unnamed = false;
}

bool SafeFile::open(OpenMode mode) {
    if (isOpen() || m_fd >= 0)
        return false;
    if ((mode & ReadOnly) || !(mode & WriteOnly) || (mode & Append)) {
        setProblem(cannotWrite(m_path, Problem(Problem::Kind::OnlyWritesAnew)));
        return false;
    }
    m_failed = false;
    const SaveTarget target = resolveSaveTarget(m_path);
    if (!target.ok) {
        setProblem(target.error);
        return false;
    }
    m_target = target.path;
    m_folder = folderOf(m_target);
    m_name = nameOf(m_target);
    m_exists = target.exists;
    m_mode = target.mode;
    m_owner = target.owner;
    m_group = target.group;
    if (m_name.isEmpty() || m_name == "." || m_name == "..")
        return fail(EISDIR);
    m_folderFd = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        return fail(errno);
    // A file the user may not write is not replaced behind its back, even though the folder
    // would allow it. The effective user's rights count, as for every other call.
    if (m_exists && ::faccessat(AT_FDCWD, m_target.constData(), W_OK, AT_EACCESS) != 0)
        return fail(errno);
    if (!openTemporary())
        return false;
    return QIODevice::open(WriteOnly | Truncate | Unbuffered);
}

bool SafeFile::openTemporary() {
    // never more open to others than the file it replaces, while it is being written
    const mode_t createMode = m_exists ? (m_mode & 0777) : 0666;
#ifdef O_TMPFILE
    if (m_options.unnamedTemporary && ::access("/proc/self/fd", X_OK) == 0) {
        m_fd = ::openat(m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        if (m_fd >= 0) {
            m_unnamed = true;
            return true;
        }
        // only "this file system has none" leads to the named file; anything else is the
        // reason the save cannot be made
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(errno);
    }
#endif
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QByteArray name = temporaryName(m_name);
        m_fd = ::openat(m_folderFd, name.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (m_fd >= 0) {
            m_tempName = name;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

qint64 SafeFile::size() const {
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return 0;
    return info.st_size;
}

qint64 SafeFile::readData(char *, qint64) {
    return -1;
}

qint64 SafeFile::writeData(const char *data, qint64 size) {
    if (m_failed || m_fd < 0)
        return -1;
    qint64 written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(m_fd, data + written, static_cast<size_t>(size - written),
                                   static_cast<off_t>(pos() + written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // the save is lost from here on; commit() refuses it
        setProblem(cannotWrite(m_path, Problem::system(n < 0 ? errno : ENOSPC)));
        m_failed = true;
        return -1;
    }
    return written;
}

bool SafeFile::giveOldAttributes() {
    if (!m_exists)
        return true; // a new file has the mode that the umask leaves
    // Only root may give a file to someone else; anyone else's save makes the file theirs,
    // as every editor's does.
    if ((m_owner != ::geteuid() || m_group != ::getegid()) &&
        ::fchown(m_fd, m_owner, m_group) != 0) {
        // kept as ours
    }
    if (::fchmod(m_fd, static_cast<mode_t>(m_mode)) != 0)
        return fail(errno);
    return true;
}

bool SafeFile::linkUnnamedAs(const QByteArray &name) {
    const QByteArray handle = "/proc/self/fd/" + QByteArray::number(m_fd);
    return ::linkat(AT_FDCWD, handle.constData(), m_folderFd, name.constData(),
                    AT_SYMLINK_FOLLOW) == 0;
}

bool SafeFile::putInPlace() {
    // What took the file's place since the save began is looked at once more: a device node
    // or a FIFO put there is not replaced either.
    struct stat now {};
    const bool occupied = ::fstatat(m_folderFd, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (occupied && !S_ISREG(now.st_mode) && !S_ISLNK(now.st_mode)) {
        Problem leftAsIs(Problem::Kind::NotRegularLeftAsIs);
        leftAsIs.fileType = fileTypeOf(now.st_mode);
        return fail(cannotWrite(m_path, leftAsIs));
    }
    if (m_unnamed) {
        // a new file gets its name in one step, with no temporary name at all
        if (!occupied && linkUnnamedAs(m_name))
            return true;
        if (!occupied && errno != EEXIST)
            return fail(errno);
        for (int attempt = 0; attempt < kNameAttempts && m_tempName.isEmpty(); ++attempt) {
            const QByteArray name = temporaryName(m_name);
            if (linkUnnamedAs(name))
                m_tempName = name;
            else if (errno != EEXIST)
                return fail(errno);
        }
        if (m_tempName.isEmpty())
            return fail(EEXIST);
    }
    if (::renameat(m_folderFd, m_tempName.constData(), m_folderFd, m_name.constData()) != 0)
        return fail(errno);
    m_tempName.clear(); // it is the file now
    return true;
}

bool SafeFile::commit() {
    if (!isOpen()) {
        if (!m_problem || !m_failed)
            setProblem(cannotWrite(m_path, Problem(Problem::Kind::NotOpen)));
        return false;
    }
    if (m_failed) {
        const Problem reason = m_problem;
        cancel();
        setProblem(reason);
        return false;
    }
    if (::fsync(m_fd) != 0)
        return fail(errno);
    if (!giveOldAttributes() || !putInPlace())
        return false;
    // the rename itself reaches the disk with the folder
    ::fsync(m_folderFd);
    closeHandles();
    QIODevice::close();
    return true;
}

void SafeFile::cancel() {
    closeHandles();
    if (isOpen())
        QIODevice::close();
}

void SafeFile::close() {
    cancel();
}

} // namespace ruvo::files
