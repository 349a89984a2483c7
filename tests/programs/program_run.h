#pragma once
// Runs ruvo-cli or ruvo as a user would meet them at their edges: with an address-space limit
// (as `ulimit -v` sets it), an environment of its own, standard input from a file or a program.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace ruvo::testing {

inline QString cliPath() {
    return QStringLiteral(RUVO_BIN_DIR "/ruvo-cli");
}
inline QString windowProgramPath() {
    return QStringLiteral(RUVO_BIN_DIR "/ruvo");
}

/// The sanitizers reserve far more address space than any limit a test would set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

struct RunOptions {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    qint64 addressSpaceLimit = 0; ///< bytes; 0: none
    qint64 processLimit = 0;      ///< RLIMIT_NPROC: the tasks (threads) of its user; 0: none
    qint64 openFileLimit = 0;     ///< RLIMIT_NOFILE: descriptors; 0: none
    /// Run as this user and group (through setpriv, which takes root), so that the process
    /// limit counts the program's own threads alone; -1: as the test runs.
    int userId = -1;
    QString inputFile;    ///< standard input read from this file
    QString inputProgram; ///< or taken from this program's standard output
    QStringList inputArgs;
    int timeoutMs = 120000;
};

struct RunResult {
    bool crashed = false; ///< ended by a signal (an abort among them)
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline RunResult runProgram(const QString &program, const QStringList &args,
                            const RunOptions &options = {}) {
    QProcess feeder;
    QProcess process;
    process.setProcessEnvironment(options.environment);
    const auto limit = [](qint64 value) { return static_cast<rlim_t>(value); };
    process.setChildProcessModifier([space = limit(options.addressSpaceLimit),
                                     tasks = limit(options.processLimit),
                                     files = limit(options.openFileLimit)] {
        for (const auto &[resource, value] :
             {std::pair{RLIMIT_AS, space}, {RLIMIT_NPROC, tasks}, {RLIMIT_NOFILE, files}}) {
            const rlimit set{value, value};
            if (value > 0)
                ::setrlimit(resource, &set);
        }
    });
    if (!options.inputFile.isEmpty())
        process.setStandardInputFile(options.inputFile);
    if (!options.inputProgram.isEmpty()) {
        feeder.setStandardOutputProcess(&process);
        feeder.start(options.inputProgram, options.inputArgs);
    }
    if (options.userId >= 0) {
        const QString id = QString::number(options.userId);
        process.start(QStringLiteral("setpriv"),
                      QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", program} +
                          args);
    } else {
        process.start(program, args);
    }
    if (options.inputFile.isEmpty() && options.inputProgram.isEmpty())
        process.closeWriteChannel();
    if (!process.waitForFinished(options.timeoutMs))
        process.kill();
    process.waitForFinished();
    if (!options.inputProgram.isEmpty()) {
        feeder.kill();
        feeder.waitForFinished();
    }
    return {process.exitStatus() == QProcess::CrashExit, process.exitCode(),
            process.readAllStandardOutput(), process.readAllStandardError()};
}

/// A user id of the test's own, which no other process uses: the process limit of a run as
/// this user counts that run's threads alone. The tests run side by side as processes of their
/// own, and each gets another.
inline int ownUserId() {
    return 61000 + static_cast<int>(::getpid() % 4000);
}

inline RunResult runCli(const QStringList &args, const RunOptions &options = {}) {
    return runProgram(cliPath(), args, options);
}

/// Writes `text` `times` over into `dir`; its path.
inline QString repeatedFile(const QTemporaryDir &dir, const char *name, const QByteArray &text,
                            int times = 1) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        for (int i = 0; i < times; ++i)
            file.write(text);
    return path;
}

/// The sample poem's bytes.
inline QByteArray samplePoem() {
    QFile file(QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace ruvo::testing
