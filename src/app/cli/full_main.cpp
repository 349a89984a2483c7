// The full command line (installed beside the programs, started by ruvo-cli for the commands
// it does not run itself): every command of the command table.

#include "app/cli/cli_io.h"
#include "app/cli/command_table.h"
#include "app/cli/commands.h"
#include "files/safe_file.h"
#include "platform/realtime/address_space_limit.h"
#include "platform/realtime/stop_signals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

namespace {

/// The application the command needs: an engraved score measures and draws text, which needs
/// Qt's font database, on the offscreen platform (a command line shows no window, and may run
/// where there is no display); every other command, QtCore's alone.
std::unique_ptr<QCoreApplication> application(int &argc, char **argv,
                                              const QStringList &arguments) {
    if (!ruvo::cli::exportEngravesAScore(arguments))
        return std::make_unique<QCoreApplication>(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char **argv) {
    // before Qt or a command opens anything that could take a closed stream's number
    ruvo::cli::guardStandardStreams();
    ruvo::files::failWritesPastTheSizeLimit();
    ruvo::shareTheHeapUnderAnAddressSpaceLimit();
    const QStringList arguments = ruvo::cli::commandLineArguments(argc, argv);
    const std::unique_ptr<QCoreApplication> app = application(argc, argv, arguments);
    QCoreApplication::setApplicationName(QStringLiteral("ruvo"));
    const int code = ruvo::cli::runCommandLine(arguments);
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
