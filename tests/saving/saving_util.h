#pragma once
// Shared by the saving tests: real files in temporary folders, small tmpfs mounts that fill
// up, device nodes and FIFOs, ruvo-cli runs and processes that run beside the test.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "files/problem_text.h"
#include "support/printers.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/mount.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ruvo::testing {

/// A problem's English words, as ruvo-cli prints them.
inline QString words(const Problem &problem) {
    return files::englishText(problem);
}

inline QString cliProgram() {
    return QStringLiteral(RUVO_BIN_DIR "/ruvo-cli");
}

inline QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

/// Names in `folder`, hidden ones included, sorted.
inline QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

inline mode_t modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

/// A character device node like /dev/null's (1, 3), made at `path`; needs root.
inline bool makeCharacterDevice(const QString &path) {
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

inline bool makeFifo(const QString &path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0;
}

inline bool makeSymlink(const QString &target, const QString &link) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) ==
           0;
}

/// A tmpfs of `size` mounted over a new folder for the life of the object; needs root (a test
/// without it skips with the reason).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString &folder, const char *size = "size=64k")
        : m_folder(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, size) == 0;
        m_error = errno;
    }
    ~SmallFileSystem() {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    bool mounted() const { return m_mounted; }
    std::string whyNot() const {
        return "cannot mount a tmpfs here (" + std::string(std::strerror(m_error)) +
               "); it takes root";
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    int m_error = 0;
};

#define SKIP_UNLESS_MOUNTED(disk)                                                                  \
    if (!(disk).mounted())                                                                         \
    GTEST_SKIP() << (disk).whyNot()

#define SKIP_UNLESS_ROOT(what)                                                                     \
    if (::geteuid() != 0)                                                                          \
    GTEST_SKIP() << what << " takes root"

/// Fills the file system of `path` (a new file) until no byte more fits.
inline void fillUp(const QString &path) {
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    while (filler.write("x", 1) == 1 && filler.flush()) {
    }
}

struct CliRun {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
    qint64 ms = 0;
};

/// The environment of a ruvo-cli run: no MIDI backend choice of the caller's, and HOME in
/// `home` when it is given, so that the per-user store lies there.
inline QProcessEnvironment cliEnvironment(const QString &home = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("RUVO_MIDI"));
    if (!home.isEmpty()) {
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    }
    return env;
}

inline CliRun runCli(const QStringList &args, const QByteArray &input = {},
                     const QString &home = {}) {
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(home));
    QElapsedTimer clock;
    clock.start();
    process.start(cliProgram(), args);
    process.waitForStarted();
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    CliRun run;
    run.ms = clock.elapsed();
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = run.crashed ? -1 : process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

/// Runs `script` with /bin/sh -c and the arguments after it ($1, $2, ...), for the
/// redirections a test needs (a closed stream, /dev/full); gives the shell's exit status.
inline CliRun runShell(const QString &script, const QStringList &args = {}) {
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + args);
    process.waitForStarted();
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, false,
            process.readAllStandardOutput(), process.readAllStandardError(), 0};
}

} // namespace ruvo::testing
