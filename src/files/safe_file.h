#pragma once
// A file written whole or not at all. The data go to a temporary file in the folder of the
// file they replace: an unnamed one (O_TMPFILE) where the file system has them, so that a
// process killed while it writes leaves nothing behind, else one named
// ".NAME.ruvo-XXXXXX", removed on every path that does not commit it. Every write is
// checked; commit() syncs the data to the disk, gives the file the permission bits (and,
// where the system allows, the owner) of the file it replaces, and renames it over that file
// in one step. Symlinks are followed to the regular file they lead to, which is replaced in
// its own folder, so the symlink stays; anything that is not a regular file is refused.
//
// Written by hand rather than with QSaveFile: QSaveFile replaces a device node or a FIFO as
// it would a file, and Qt 6.4's renames a short file after a write that failed. Every
// message names the file and the system's reason.
//
// This is the bottom of saving; a save that others may make at the same time goes through
// saveFile() or updateFile() (file_update.h), which hold the file's lock around it.

#include "interfaces/problem.h"

#include <QIODevice>
#include <QString>

namespace ruvo::files {

class SafeFile final : public QIODevice {
public:
    struct Options {
        /// false: always a named temporary file (for file systems without unnamed ones; the
        /// tests use it to run that path everywhere).
        bool unnamedTemporary = true;
    };

    explicit SafeFile(QString path);
    SafeFile(QString path, Options options);
    /// Drops everything not committed.
    ~SafeFile() override;
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;

    /// Opens for writing only (WriteOnly, which implies Truncate): resolves the target,
    /// refuses one that is no regular file or may not be written, makes the temporary file.
    /// False with problem() (and errorString(), its English) set on failure.
    bool open(OpenMode mode) override;
    /// Ends the save: false (and the old file untouched) when any write failed or the data
    /// could not reach the disk.
    bool commit();
    /// Drops the data; the old file stays as it was.
    void cancel();
    /// Same as cancel(): a file is only replaced by commit().
    void close() override;

    bool isSequential() const override { return false; }
    qint64 size() const override;
    /// The file that commit() replaces, symlinks followed.
    QString targetPath() const;
    /// Why the save failed, naming the file and the system's reason; none while it has not.
    const Problem &problem() const { return m_problem; }
    /// True once a temporary file of this save got a name in the folder (the fallback), so
    /// the tests can tell which path ran.
    bool usesNamedTemporary() const { return !m_tempName.isEmpty(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool fail(int errorNumber);
    bool fail(const Problem &problem);
    /// Keeps `problem` as the save's, its English as the device's error string.
    void setProblem(const Problem &problem);
    bool openTemporary();
    bool giveOldAttributes();
    bool putInPlace();
    bool linkUnnamedAs(const QByteArray &name);
    void closeHandles();

    QString m_path;
    Options m_options;
    QByteArray m_target; ///< resolved
    QByteArray m_folder;
    QByteArray m_name;
    QByteArray m_tempName; ///< named temporary file in m_folder, or empty
    bool m_exists = false;
    unsigned m_mode = 0;
    unsigned m_owner = 0;
    unsigned m_group = 0;
    int m_folderFd = -1;
    int m_fd = -1;
    bool m_unnamed = false;
    bool m_failed = false;
    Problem m_problem;
};

/// Why writing to `device` failed: a SafeFile's problem, else the device's own words.
Problem deviceProblem(const QIODevice &device);

/// Makes a write past the file size limit (RLIMIT_FSIZE, as `ulimit -f` sets it) fail with
/// "File too large" (EFBIG), which every save and every check of the output reports, instead
/// of letting SIGXFSZ end the process without a word and leave the save's lock file behind.
/// For main() of each program, before anything is written; programs it starts keep it.
void failWritesPastTheSizeLimit();

/// The temporary names a save of `name` may leave: ".NAME.ruvo-" followed by six letters or
/// digits.
bool isTemporaryNameOf(const QByteArray &entry, const QByteArray &name);

/// Removes the temporary files that saves of `path` killed midway left in its folder. Call it
/// only while holding the file's lock, so that no live save's file is among them.
void removeLeftTemporaries(const QByteArray &path);

} // namespace ruvo::files
