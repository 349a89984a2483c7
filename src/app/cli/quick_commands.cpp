/*
 * Looks a command up by name in a short fixed list and, for the rest, replaces the running process
 * with a second program. That program is located from the running executable's own folder, so
 * neither the working directory nor PATH matters.
 */
#include "app/cli/quick_commands.h"

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "files/native_path.h"

#include <QByteArray>
#include <QDir>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#ifndef RUVO_FULL_CLI_FROM_BIN
#error "RUVO_FULL_CLI_FROM_BIN: the full command line's path from ruvo-cli's folder"
#endif

namespace ruvo::cli {

namespace {

const std::vector<Command> &quickCommands() {
    // Static because findQuickCommand returns pointers into this list.
    static const std::vector<Command> commands{notesCommand(), accompanimentCommand(),
                                               tableCommand()};
    return commands;
}

/// The full command line: installed (and built) at the same place relative to ruvo-cli.
QByteArray fullCommandLinePath() {
    char self[PATH_MAX];
    // readlink adds no terminating zero, so the returned length bounds the copy below; a failure
    // (-1) gives an empty path.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return QByteArray();
    QByteArray folder(self, length);
    // Keeps the last slash: "/usr/bin/ruvo-cli" has it at index 8, so 9 bytes remain, "/usr/bin/".
    folder.truncate(folder.lastIndexOf('/') + 1);
    return files::nativePath(
        QDir::cleanPath(files::pathFromNative(folder + RUVO_FULL_CLI_FROM_BIN)));
}

} // namespace

const Command *findQuickCommand(const char *name) {
    for (const Command &command : quickCommands()) {
        if (command.name == QLatin1String(name))
            return &command;
    }
    return nullptr;
}

int handOverToFullCommandLine(char **argv) {
    const QByteArray path = fullCommandLinePath();
    if (!path.isEmpty())
        ::execv(path.constData(), argv);
    // errno is saved before building the message can overwrite it. With an empty path execv never
    // ran, so ENOENT is used instead.
    const int reason = path.isEmpty() ? ENOENT : errno;
    printError(QStringLiteral("cannot start %1: %2")
                   .arg(path.isEmpty() ? QStringLiteral("the full command line")
                                       : files::pathFromNative(path),
                        files::systemReason(reason)));
    return kExitFailure;
}

} // namespace ruvo::cli
