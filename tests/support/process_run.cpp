/*
 * Runs one child program from start to end and returns its exit code, both outputs and the time
 * taken as a single value. The runCli overloads only choose the program and the options, and
 * everything passes through runProcess, which blocks the calling thread. A child still running at
 * its time limit goes to endOverdue first, and its output is read only after that, so whatever it
 * wrote before being stopped is kept.
 */
#include "support/process_run.h"

#include <QElapsedTimer>
#include <QProcess>

namespace ruvo::testing {

namespace {

/// Ends a run that outlasted its timeout: SIGTERM, so that a script's trap stops its server,
/// then SIGKILL.
void endOverdue(QProcess &process) {
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

ProcessRun runProcess(const QString &program, const QStringList &args, const RunOptions &options) {
    QProcess process;
    process.setProcessEnvironment(options.environment);
    QElapsedTimer wall;
    wall.start();
    process.start(program, args);
    process.waitForStarted();
    if (!options.input.isEmpty())
        process.write(options.input);
    process.closeWriteChannel();
    bool overdue = false;
    // waitForFinished() also returns false for a process that never started or has already ended;
    // the state check keeps those out of the overdue path.
    if (!process.waitForFinished(options.timeoutMs) && process.state() != QProcess::NotRunning) {
        overdue = true;
        endOverdue(process);
    }
    // exitStatus() reads NormalExit even for a program that never started, so the FailedToStart
    // check is what gives that case its -1.
    const bool normal = !overdue && process.exitStatus() == QProcess::NormalExit &&
                        process.error() != QProcess::FailedToStart;
    return {normal ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError(), wall.elapsed()};
}

QString cliPath() {
    return QStringLiteral(RUVO_BIN_DIR "/ruvo-cli");
}

QString windowProgramPath() {
    return QStringLiteral(RUVO_BIN_DIR "/ruvo");
}

ProcessRun runCli(const QStringList &args, const QByteArray &input) {
    RunOptions options;
    options.input = input;
    return runCli(args, options);
}

ProcessRun runCli(const QStringList &args, const RunOptions &options) {
    return runProcess(cliPath(), args, options);
}

QProcessEnvironment environmentWithDefaultMidi() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("RUVO_MIDI"));
    return environment;
}

} // namespace ruvo::testing
