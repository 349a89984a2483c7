#pragma once
// Shared by the reliability tests: processes of ruvo-cli and ruvo started and watched, servers
// found and killed by their own process id, the resident memory of a process.

#include "support/process_run.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <optional>
#include <sys/types.h>

namespace ruvo::testing {

inline QString testData(const char *name) {
    return QStringLiteral(RUVO_TEST_DATA_DIR "/") + QLatin1String(name);
}

/// The resident memory of process `pid` in KiB, from /proc; nullopt once it has gone.
inline std::optional<long> residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return std::nullopt;
}

/// The process whose command line contains `part`, other than this one; 0 when none.
inline qint64 processWithArgument(const QString &part) {
    const QByteArray needle = part.toUtf8();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == QCoreApplication::applicationPid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            return pid;
    }
    return 0;
}

/// Kills process `pid` outright and waits until it has gone (or become a zombie).
inline bool killOutright(qint64 pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
        return false;
    return waitFor([pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close >= 0 && text.mid(close + 2, 1) == "Z";
    });
}

/// A child process that is ended at the end of the scope if it still runs.
class Child {
public:
    Child() { m_process.setProcessEnvironment(environmentWithDefaultMidi()); }
    ~Child() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    QProcess &process() { return m_process; }
    bool start(const QString &program, const QStringList &args) {
        m_process.start(program, args);
        return m_process.waitForStarted(10000);
    }
    /// Writes `input` to the standard input and closes it.
    void feed(const QByteArray &input) {
        if (!input.isEmpty()) {
            m_process.write(input);
            m_process.waitForBytesWritten(10000);
        }
        m_process.closeWriteChannel();
    }
    /// Waits up to `timeout` for the end; true when it ended by itself.
    bool waitForEnd(std::chrono::milliseconds timeout) {
        return m_process.waitForFinished(static_cast<int>(timeout.count()));
    }
    bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    int exitCode() const { return m_process.exitCode(); }
    QByteArray err() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
};

} // namespace ruvo::testing
