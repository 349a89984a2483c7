/*
 * Finds the file that a save to a given path would really replace, and words the reason when it
 * must be refused. resolveSaveTarget follows symlinks one by one until it meets a regular file, a
 * missing name or something it refuses, and a refusal carries its finished message in the result.
 * saveProblem adds checks of the folder and the permissions without creating anything, so its
 * answer holds only for the moment of the call.
 */
#include "files/save_target.h"

#include "files/native_path.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ruvo::files {

namespace {

constexpr int kMostSymlinks = 40;

std::optional<QByteArray> readLink(const QByteArray &path) {
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
    if (length < 0)
        return std::nullopt;
    // readlink adds no terminating NUL and returns the count, so the buffer is cut to that length.
    target.truncate(length);
    return target;
}

SaveTarget refused(const QString &error) {
    SaveTarget target;
    target.error = error;
    return target;
}

QString notRegular(const QString &given, const QByteArray &resolved, mode_t mode) {
    if (S_ISDIR(mode))
        return cannotWrite(given, systemReason(EISDIR));
    const QString kind = kindOfFile(mode);
    const QString shownResolved = pathFromNative(resolved);
    // The resolved name is shown only when it differs from the given one, as after following a
    // symlink.
    if (shownResolved == given)
        return cannotWrite(given, QStringLiteral("it is %1, not a regular file, and is left as "
                                                 "it is")
                                      .arg(kind));
    return cannotWrite(given, QStringLiteral("it leads to %1, %2, not a regular file, which is "
                                             "left as it is")
                                  .arg(shownResolved, kind));
}

} // namespace

QString kindOfFile(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISLNK(mode))
        return QStringLiteral("a symlink");
    return QStringLiteral("a regular file");
}

QString cannotWrite(const QString &path, const QString &reason) {
    // Both values go in with one arg() call, so a "%2" inside the path stays as it is; chained
    // calls would replace it.
    return QStringLiteral("cannot write %1: %2").arg(path, reason);
}

SaveTarget resolveSaveTarget(const QString &path) {
    QByteArray current = nativePath(path);
    if (current.isEmpty())
        return refused(cannotWrite(path, systemReason(ENOENT)));
    // Up to 40 links are followed: the 41st pass must find the end of the chain, and another link
    // there ends in ELOOP.
    for (int hop = 0; hop <= kMostSymlinks; ++hop) {
        struct stat info {};
        if (::lstat(current.constData(), &info) != 0) {
            if (errno != ENOENT)
                return refused(cannotWrite(path, systemReason(errno)));
            // A missing name is a valid target, since a save can create it. For a dangling symlink
            // it is the name the link points to.
            SaveTarget target;
            target.ok = true;
            target.path = current;
            return target;
        }
        if (S_ISLNK(info.st_mode)) {
            const std::optional<QByteArray> link = readLink(current);
            if (!link)
                return refused(cannotWrite(path, systemReason(errno)));
            // A relative link counts from the folder that holds it: a/b pointing to c gives a/c.
            current = link->startsWith('/') ? *link : folderOf(current) + '/' + *link;
            continue;
        }
        if (!S_ISREG(info.st_mode))
            return refused(notRegular(path, current, info.st_mode));
        SaveTarget target;
        target.ok = true;
        target.path = current;
        target.exists = true;
        // Keeps the setuid, setgid and sticky bits too; SafeFile passes them to fchmod.
        target.mode = info.st_mode & 07777;
        target.owner = info.st_uid;
        target.group = info.st_gid;
        return target;
    }
    return refused(cannotWrite(path, systemReason(ELOOP)));
}

QString saveProblem(const QString &path) {
    const SaveTarget target = resolveSaveTarget(path);
    if (!target.ok)
        return target.error;
    const QByteArray folder = folderOf(target.path);
    struct stat info {};
    // A missing folder also gives ENOENT in resolveSaveTarget and passes there as a missing name,
    // so it is caught here.
    if (::stat(folder.constData(), &info) != 0)
        return cannotWrite(path, systemReason(errno));
    if (!S_ISDIR(info.st_mode))
        return cannotWrite(path, systemReason(ENOTDIR));
    // the effective user's rights, as the save's own calls will meet them
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return cannotWrite(path, systemReason(errno));
    if (target.exists && ::faccessat(AT_FDCWD, target.path.constData(), W_OK, AT_EACCESS) != 0)
        return cannotWrite(path, systemReason(errno));
    return {};
}

} // namespace ruvo::files
