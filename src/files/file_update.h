#pragma once
// Reading and saving whole files, the way every file of the program is saved: under the
// file's lock (file_lock.h), through a SafeFile (safe_file.h), with messages that name the
// file and the system's reason.
//
// This unit sits below the core and every backend and uses nothing of the program, only
// QtCore and the system's calls. The core needs it too (the stress exception list is a file
// the core reads and changes), and reaching a few dozen lines of system calls, which have no
// second implementation to choose, through an interface handed in by every window and
// command would add ceremony and no choice.

#include "files/file_lock.h"

#include "interfaces/problem.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <optional>

namespace ruvo::files {

/// What a file holds, read whole.
struct FileContent {
    enum class State {
        Read,    ///< `bytes` holds the file
        Missing, ///< nothing of that name (a missing folder on the way included)
        Failed,  ///< it exists but could not be read, or is no regular file
    };
    State state = State::Missing;
    QByteArray bytes;
    /// With Failed: Problem::Kind::CannotRead of the path, the reason as its cause.
    Problem error;
    bool tooLarge = false; ///< with Failed: it holds more than the bytes asked for at most
};

/// Reads the regular file at `path` (symlinks followed). A FIFO, a device, a socket or a
/// folder is never opened, so nothing blocks and no device is touched: Failed. A file of more
/// than `mostBytes` bytes (when not negative) is Failed and tooLarge, unread when its size
/// says so.
FileContent readRegularFile(const QString &path, qint64 mostBytes = -1);

/// Saves what `write` puts into the device (open for writing, seekable) to `path`, whole or
/// not at all, holding the file's lock; while another save holds it, this one waits as `wait`
/// says. Leftovers of saves of the same file that were killed midway are removed first.
/// `write` returns false, with its error set, to drop the save; `wait.cancelled`, asked once
/// more when `write` is done, drops it too. False with `error` set when nothing was saved;
/// the old file is then as it was. A save without `wait.cancelled` holds back SIGINT, SIGTERM
/// and SIGHUP from the moment it has the lock until its lock file is gone (so does
/// updateFile()): such a signal ends the process after the save, never leaving its lock file.
bool saveFile(const QString &path, const std::function<bool(QIODevice &out, Problem *error)> &write,
              Problem *error, const LockWait &wait = {});

/// saveFile() of `bytes`.
bool saveBytes(const QString &path, const QByteArray &bytes, Problem *error);

/// Read, change, write, all under the file's lock, so that a change another process saved
/// meanwhile is never lost: `change` gets what the file holds now and the file the save
/// replaces (symlinks followed), and gives the new bytes, or nullopt with its error set to
/// leave the file as it is. A file that exists but cannot be read is not rewritten (that
/// would lose what it holds).
bool updateFile(const QString &path,
                const std::function<std::optional<QByteArray>(
                    const FileContent &now, const QString &target, Problem *error)> &change,
                Problem *error);

/// Keeps the file `path`, whose content is `bytes`, beside it as `path` + `suffix`, or with
/// ".1", ".2" and so on after that where those names are taken: a hard link where the file
/// system has them, else a saved copy. Returns the name it got.
std::optional<QString> keepBeside(const QString &path, const QByteArray &bytes,
                                  const QString &suffix, Problem *error);

/// Makes `folder` and the folders above it that are missing.
bool makeFolders(const QString &folder, Problem *error);

} // namespace ruvo::files
