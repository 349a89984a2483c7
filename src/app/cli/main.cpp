// ruvo-cli: the program's functions without a window. This front program runs the commands
// that need only the core and hands the others to the full command line (quick_commands.h).

#include "app/cli/cli_io.h"
#include "app/cli/quick_commands.h"
#include "files/safe_file.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
    // before Qt or a command opens anything that could take a closed stream's number
    ruvo::cli::guardStandardStreams();
    ruvo::files::failWritesPastTheSizeLimit();
    const ruvo::cli::Command *command = argc >= 2 ? ruvo::cli::findQuickCommand(argv[1]) : nullptr;
    if (!command)
        return ruvo::cli::handOverToFullCommandLine(argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ruvo"));
    const int code = ruvo::cli::runCommand(*command, ruvo::cli::commandLineArguments(argc, argv));
    // every command's output is checked when it ends
    return ruvo::cli::finishOutput(code);
}
