#pragma once
// Shared by the settings tests: files in temporary folders, ruvo-cli runs with their own
// environment, and a guard that drops root's right to write everywhere.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <sys/types.h>
#include <unistd.h>

namespace ruvo::testing {

inline QByteArray readBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

/// Names in `folder`, without "." and "..".
inline QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

/// Runs build/bin/ruvo-cli; `home` (when given) becomes HOME and XDG_CONFIG_HOME's parent, so
/// that the per-user store of the run lies in a temporary folder.
inline CliRun runRuvoCli(const QStringList &args, const QString &home = {},
                         const QStringList &wrapper = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty()) {
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    }
    process.setProcessEnvironment(env);
    const QString program = QStringLiteral(RUVO_BIN_DIR "/ruvo-cli");
    if (wrapper.isEmpty())
        process.start(program, args);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{program} + args);
    process.waitForStarted();
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

/// While it lives, file access is checked as for the user "nobody" when the tests run as
/// root (root may write into a read-only folder); for any other user it changes nothing.
class UnprivilegedScope {
public:
    UnprivilegedScope() {
        if (geteuid() != 0)
            return;
        m_switched = setegid(kNobody) == 0 && seteuid(kNobody) == 0;
    }
    ~UnprivilegedScope() {
        if (m_switched) {
            [[maybe_unused]] const int u = seteuid(0);
            [[maybe_unused]] const int g = setegid(0);
        }
    }
    UnprivilegedScope(const UnprivilegedScope &) = delete;
    UnprivilegedScope &operator=(const UnprivilegedScope &) = delete;

    /// False when running as root and the switch failed: permissions would not hold.
    bool permissionsHold() const { return m_switched || geteuid() != 0; }

private:
    static constexpr uid_t kNobody = 65534;
    bool m_switched = false;
};

} // namespace ruvo::testing
