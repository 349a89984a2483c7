// The full command line (installed beside the programs, started by ruvo-cli for the commands
// it does not run itself): every command of the command table.

#include "app/cli/cli_io.h"
#include "app/cli/command_table.h"
#include "app/cli/commands.h"
#include "app/cli/score_picture_loader.h"
#include "files/safe_file.h"
#include "platform/realtime/address_space_limit.h"
#include "platform/realtime/stop_signals.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>

namespace {

/// The application the command needs: QtCore's, or the engraving module's for a command that
/// engraves a score (without the module, that command reports why when it saves).
std::unique_ptr<QCoreApplication> application(int &argc, char **argv,
                                              const QStringList &arguments) {
    if (ruvo::cli::exportEngravesAScore(arguments)) {
        if (const ruvo::ScorePictureModule *engraving = ruvo::cli::scorePictureModule())
            return std::unique_ptr<QCoreApplication>(engraving->makeApplication(argc, argv));
    }
    return std::make_unique<QCoreApplication>(argc, argv);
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
