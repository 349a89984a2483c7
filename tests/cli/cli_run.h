/*
 * Starts the program, hands it the whole input and gathers both output streams after the wait.
 */
#pragma once
// Runs build/bin/ruvo-cli with arguments and standard input, for end-to-end tests.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace ruvo::testing {

struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline CliResult runCli(const QStringList &args, const QByteArray &input = {},
                        int timeoutMs = 120000) {
    QProcess process;
    process.start(QStringLiteral(RUVO_BIN_DIR "/ruvo-cli"), args);
    process.waitForStarted();
    if (!input.isEmpty())
        process.write(input);
    // Marks the end of input; a command reading standard input would otherwise wait for more until
    // the timeout.
    process.closeWriteChannel();
    process.waitForFinished(timeoutMs);
    // After a crash the process has no valid exit code, hence -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace ruvo::testing
