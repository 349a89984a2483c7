#pragma once
// Where a save of a path really goes: symlinks followed to the file they lead to, which must
// be a regular file or not exist yet. A device node, a FIFO, a socket or a folder is never
// replaced: a save that would is refused, and the thing is left as it is.

#include "interfaces/problem.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace ruvo::files {

struct SaveTarget {
    bool ok = false;
    Problem error;   ///< why the path cannot be saved to
    QByteArray path; ///< the file that a save replaces or makes, symlinks followed
    bool exists = false;
    mode_t mode = 0; ///< permission bits of the existing file
    uid_t owner = 0;
    gid_t group = 0;
};

/// Follows `path` through its symlinks (at most 40) to the file a save replaces.
SaveTarget resolveSaveTarget(const QString &path);

/// Problem::Kind::CannotWrite of `path`, for `reason`.
Problem cannotWrite(const QString &path, const Problem &reason);

/// Why `path` cannot be saved to, as a save would say it; none when it can (its folder exists
/// and may be written, an existing file may be written). For a check before long work whose
/// result is saved.
Problem saveProblem(const QString &path);

} // namespace ruvo::files
