// The full command line: every command, the program's help and the choice of the command.

#include "app/cli/cli_io.h"
#include "app/cli/command_table.h"
#include "app/cli/commands.h"
#include "build_info.h"

#include <algorithm>
#include <cstdio>

namespace ruvo::cli {

namespace {

// The write's result is dropped, so a failure here is not remembered for finishOutput() as one in
// writeOut() is.
void writeTo(std::FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

// The order here is the order in which programHelp() lists the commands.
std::vector<Command> makeTable() {
    return {notesCommand(),         noteCommand(),     playCommand(),    singCommand(),
            accompanimentCommand(), sequenceCommand(), devicesCommand(), exportCommand(),
            stressCommand(),        tableCommand(),    verseCommand()};
}

} // namespace

// Built on the first call and kept until the program ends, so the pointers findCommand() returns
// into it stay valid.
const std::vector<Command> &commandTable() {
    static const std::vector<Command> table = makeTable();
    return table;
}

// The match is exact and case-sensitive; nullptr when no command has the name.
const Command *findCommand(const QString &name) {
    for (const Command &command : commandTable()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

QString programHelp() {
    // The longest name sets the column: at 13 characters names are padded to 15, and with the
    // indent of 2 each summary starts after 17.
    qsizetype width = 0;
    for (const Command &command : commandTable())
        width = std::max(width, command.name.size());
    QString text = QStringLiteral("Usage: ruvo-cli COMMAND [OPTIONS]\n\nCommands:\n");
    for (const Command &command : commandTable())
        text +=
            QStringLiteral("  ") + command.name.leftJustified(width + 2) + command.summary + u'\n';
    text += QStringLiteral("\n\"ruvo-cli COMMAND --help\" shows the options of COMMAND, "
                           "\"ruvo-cli --version\" the version.\n"
                           "Text files are UTF-8; FILE omitted or \"-\" reads standard input.\n");
    return text;
}

QString versionText() {
    return QStringLiteral("ruvo-cli %1\n").arg(QLatin1String(kVersion));
}

int runCommandLine(const QStringList &arguments) {
    // The first argument is the program itself, so fewer than two means no command was given: a
    // usage error, with the help on stderr to keep stdout empty.
    if (arguments.size() < 2) {
        writeTo(stderr, programHelp());
        return kExitUsage;
    }
    const QString &name = arguments.at(1);
    // Tested before the table, so a command with one of these names could not be reached.
    if (name == u"--help" || name == u"-h" || name == u"help") {
        writeOut(programHelp());
        return kExitOk;
    }
    if (name == u"--version" || name == u"-v") {
        writeOut(versionText());
        return kExitOk;
    }
    const Command *command = findCommand(name);
    if (!command) {
        printError(QStringLiteral("unknown command \"%1\"; see ruvo-cli --help").arg(name));
        return kExitUsage;
    }
    // The list goes on whole, program and command name included.
    return runCommand(*command, arguments);
}

} // namespace ruvo::cli
