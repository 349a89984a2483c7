// ruvo-cli: the program's functions without a window. The commands live in the command table.

#include "app/cli/command_table.h"
#include "platform/realtime/stop_signals.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ruvo"));
    const int code = ruvo::cli::runCommandLine(QCoreApplication::arguments());
    // A playback that SIGINT, SIGTERM or SIGHUP stopped has closed its device; the program
    // now ends as that signal ends it, so that a shell's loop stops too.
    if (const int signal = ruvo::StopSignals::caught()) {
        std::fflush(stdout);
        std::fflush(stderr);
        return ruvo::StopSignals::endBy(signal);
    }
    return code;
}
