/*
 * Walks a path link by link with lstat until it meets a regular file, a free name or a reason to
 * refuse. SafeFile::open() takes its target from this walk, and saveProblem() repeats it and then
 * tests access rights without creating anything. Refusals name the path as the caller gave it, not
 * the one reached.
 */
#include "files/save_target.h"

#include "files/native_path.h"
#include "files/problem_text.h"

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
    // readlink writes no terminating zero and returns the length, so the buffer is cut to that
    // length.
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
    if (length < 0)
        return std::nullopt;
    target.truncate(length);
    return target;
}

SaveTarget refused(const Problem &error) {
    SaveTarget target;
    target.error = error;
    return target;
}

Problem notRegular(const QString &given, const QByteArray &resolved, mode_t mode) {
    if (S_ISDIR(mode))
        return cannotWrite(given, Problem::system(EISDIR));
    const QString shownResolved = pathFromNative(resolved);
    // The path reached is named only when it differs from the given one, that is, after a symlink
    // was followed.
    Problem reason(shownResolved == given ? Problem::Kind::NotRegularLeftAsIs
                                          : Problem::Kind::LeadsToNotRegular);
    reason.fileType = fileTypeOf(mode);
    if (shownResolved != given)
        reason.otherPath = shownResolved;
    return cannotWrite(given, reason);
}

} // namespace

Problem cannotWrite(const QString &path, const Problem &reason) {
    return Problem(Problem::Kind::CannotWrite, path).because(reason);
}

SaveTarget resolveSaveTarget(const QString &path) {
    QByteArray current = nativePath(path);
    if (current.isEmpty())
        return refused(cannotWrite(path, Problem::system(ENOENT)));
    // Hops 0 to 40 make 41 lstat calls: a file behind 40 symlinks is still found, while a 41st
    // symlink, or a loop, ends in ELOOP.
    for (int hop = 0; hop <= kMostSymlinks; ++hop) {
        struct stat info {};
        if (::lstat(current.constData(), &info) != 0) {
            // A missing name is a valid target with exists left false; a dangling symlink thus
            // leads to creating the file it points to. A missing folder also gives ENOENT here and
            // is caught only when the folder itself is used.
            if (errno != ENOENT)
                return refused(cannotWrite(path, Problem::system(errno)));
            SaveTarget target;
            target.ok = true;
            target.path = current;
            return target;
        }
        if (S_ISLNK(info.st_mode)) {
            const std::optional<QByteArray> link = readLink(current);
            if (!link)
                return refused(cannotWrite(path, Problem::system(errno)));
            // A relative link counts from the folder holding the link, not the working directory:
            // /a/b pointing to c/d becomes /a/c/d.
            current = link->startsWith('/') ? *link : folderOf(current) + '/' + *link;
            continue;
        }
        if (!S_ISREG(info.st_mode))
            return refused(notRegular(path, current, info.st_mode));
        SaveTarget target;
        target.ok = true;
        target.path = current;
        target.exists = true;
        // Drops the file type bits but keeps setuid, setgid and sticky: 0100644 becomes 0644.
        target.mode = info.st_mode & 07777;
        target.owner = info.st_uid;
        target.group = info.st_gid;
        return target;
    }
    return refused(cannotWrite(path, Problem::system(ELOOP)));
}

Problem saveProblem(const QString &path) {
    const SaveTarget target = resolveSaveTarget(path);
    if (!target.ok)
        return target.error;
    const QByteArray folder = folderOf(target.path);
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0)
        return cannotWrite(path, Problem::system(errno));
    if (!S_ISDIR(info.st_mode))
        return cannotWrite(path, Problem::system(ENOTDIR));
    // the effective user's rights, as the save's own calls will meet them
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return cannotWrite(path, Problem::system(errno));
    if (target.exists && ::faccessat(AT_FDCWD, target.path.constData(), W_OK, AT_EACCESS) != 0)
        return cannotWrite(path, Problem::system(errno));
    return {};
}

} // namespace ruvo::files
