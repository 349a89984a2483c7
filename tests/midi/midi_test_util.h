#pragma once
// Shared by the MIDI tests: runs of this test program under a private server script, a
// recording trace log, ruvo-cli runs with an environment of their own.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <thread>

namespace ruvo::testing {

struct ProcessRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ProcessRun
runProcess(const QString &program, const QStringList &args,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
           int timeoutMs = 120000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    process.waitForStarted();
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // SIGTERM first, so that a server script stops what it started
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

/// Runs the disabled tests matching `filter` of this very program beside the server that
/// `script` (in scripts/) starts and stops. The inner tests find the server through the
/// environment the script sets.
inline ProcessRun runUnderServer(const QString &script, const QString &filter) {
    return runProcess(QStringLiteral(RUVO_SCRIPTS_DIR "/") + script,
                      {QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_also_run_disabled_tests"),
                       QStringLiteral("--gtest_filter=") + filter});
}

/// Polls `done` every 10 ms until it holds or `timeout` has passed.
inline bool waitFor(const std::function<bool()> &done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace ruvo::testing
