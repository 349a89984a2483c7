// ruvo-cli: the program's functions without a window. The commands live in the command table.

#include "app/cli/cli_io.h"
#include "app/cli/command_table.h"
#include "files/native_path.h"
#include "platform/realtime/stop_signals.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

/// The arguments as given, bytes that are no UTF-8 kept (file names open by their bytes).
QStringList argumentsOf(int argc, char **argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(ruvo::files::pathFromNative(QByteArray(argv[i])));
    return args;
}

} // namespace

int main(int argc, char **argv) {
    // before Qt or a command opens anything that could take a closed stream's number
    ruvo::cli::guardStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ruvo"));
    const int code = ruvo::cli::runCommandLine(argumentsOf(argc, argv));
    // A playback that SIGINT, SIGTERM or SIGHUP stopped has closed its device; the program
    // now ends as that signal ends it, so that a shell's loop stops too.
    if (const int signal = ruvo::StopSignals::caught()) {
        ruvo::cli::flushOut();
        std::fflush(stderr);
        return ruvo::StopSignals::endBy(signal);
    }
    // every command's output is checked when it ends
    return ruvo::cli::finishOutput(code);
}
