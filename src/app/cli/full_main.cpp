// The full command line (installed beside the programs, started by ruvo-cli for the commands
// it does not run itself): every command of the command table.

#include "app/cli/cli_io.h"
#include "app/cli/command_table.h"
#include "files/safe_file.h"
#include "platform/realtime/address_space_limit.h"
#include "platform/realtime/stop_signals.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    // before Qt or a command opens anything that could take a closed stream's number
    ruvo::cli::guardStandardStreams();
    ruvo::files::failWritesPastTheSizeLimit();
    ruvo::shareTheHeapUnderAnAddressSpaceLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ruvo"));
    const int code = ruvo::cli::runCommandLine(ruvo::cli::commandLineArguments(argc, argv));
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
