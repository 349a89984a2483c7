#pragma once
// Runs of other programs from the tests: build/bin/ruvo-cli and the window program, the readers
// and players the tests check against (python3, sox, fluidsynth, xdotool), the server scripts.

#include "support/printers.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace ruvo::testing {

/// How a run ended and what it wrote.
struct ProcessRun {
    /// The exit code; -1 when the program crashed, did not start or was ended at its timeout.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    /// Wall-clock time from the start to the end of the run.
    qint64 elapsedMs = 0;
};

struct RunOptions {
    /// Written to the standard input, which is then closed.
    QByteArray input;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    int timeoutMs = 120000;
};

/// The options of a run in `environment`.
inline RunOptions inEnvironment(const QProcessEnvironment &environment, int timeoutMs = 120000) {
    RunOptions options;
    options.environment = environment;
    options.timeoutMs = timeoutMs;
    return options;
}

/// Runs `program` with `args` and waits for its end. A run that outlasts its timeout gets
/// SIGTERM first, so that a server script stops what it started, then SIGKILL.
ProcessRun runProcess(const QString &program, const QStringList &args,
                      const RunOptions &options = {});

/// build/bin/ruvo-cli and build/bin/ruvo.
QString cliPath();
QString windowProgramPath();

/// Runs ruvo-cli with `args`, `input` on its standard input.
ProcessRun runCli(const QStringList &args, const QByteArray &input = {});
ProcessRun runCli(const QStringList &args, const RunOptions &options);

/// This process's environment without RUVO_MIDI, so that the MIDI backends of a ruvo-cli run
/// are its defaults or what its command line names.
QProcessEnvironment environmentWithDefaultMidi();

} // namespace ruvo::testing
