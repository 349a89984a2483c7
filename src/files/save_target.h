#pragma once
// Where a save of a path really goes: symlinks followed to the file they lead to, which must
// be a regular file or not exist yet. A device node, a FIFO, a socket or a folder is never
// replaced: a save that would is refused, and the thing is left as it is.

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace ruvo::files {

struct SaveTarget {
    bool ok = false;
    QString error;   ///< why the path cannot be saved to, for the user
    QByteArray path; ///< the file that a save replaces or makes, symlinks followed
    bool exists = false;
    mode_t mode = 0; ///< permission bits of the existing file
    uid_t owner = 0;
    gid_t group = 0;
};

/// Follows `path` through its symlinks (at most 40) to the file a save replaces.
SaveTarget resolveSaveTarget(const QString &path);

/// What a file that is no regular file is, in words: "a character device", "a folder".
QString kindOfFile(mode_t mode);

/// "cannot write PATH: REASON".
QString cannotWrite(const QString &path, const QString &reason);

/// The text of a save error for `path`: empty when `path` can be saved to (its folder exists
/// and may be written, an existing file may be written), else the reason, as a save would
/// give it. For a check before long work whose result is saved.
QString saveProblem(const QString &path);

} // namespace ruvo::files
