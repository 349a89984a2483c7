#pragma once
// Shared by the settings tests: files in temporary folders, ruvo-cli runs with their own
// environment, and a guard that drops root's right to write everywhere.

#include "support/process_run.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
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

/// Runs build/bin/ruvo-cli, under `wrapper` (a command and its arguments) when one is given;
/// `home` (when given) becomes HOME and XDG_CONFIG_HOME's parent, so that the per-user store of
/// the run lies in a temporary folder.
inline ProcessRun runRuvoCli(const QStringList &args, const QString &home = {},
                             const QStringList &wrapper = {}) {
    RunOptions options;
    if (!home.isEmpty()) {
        options.environment.insert(QStringLiteral("HOME"), home);
        options.environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                                   home + QStringLiteral("/.config"));
    }
    if (wrapper.isEmpty())
        return runCli(args, options);
    return runProcess(wrapper.first(), wrapper.mid(1) + QStringList{cliPath()} + args, options);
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
