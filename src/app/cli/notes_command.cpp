// ruvo-cli notes: the note list of a poem, one entry per line.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/melody_options.h"
#include "app/cli/table_options.h"
#include "conversion/conversion.h"

namespace ruvo::cli {

namespace {

const QString kPause = QStringLiteral("pause");

int runNotes(const QCommandLineParser &parser) {
    auto table = tableFromOptions(parser);
    if (!table)
        return kExitUsage;
    // Without --pause the table keeps the pause code it came with. The option changes the table in
    // place, so this has to happen before readNoteLines is given the table and its pauseCode().
    if (parser.isSet(kPause) && !table->setPauseCode(parser.value(kPause))) {
        printError(
            QStringLiteral("--pause takes 1P, 2P or 4P, not \"%1\"").arg(parser.value(kPause)));
        return kExitUsage;
    }
    const auto positional = parser.positionalArguments();
    // An empty path stands for a missing poem argument; positional arguments after the first are
    // ignored.
    const QString path = positional.isEmpty() ? QString() : positional.first();
    const auto lines = readNoteLines(path, defaultStripSet(), *table, table->pauseCode());
    if (!lines)
        return kExitUsage;
    // Writing starts only once the whole list has been read, so a failed read leaves no partial
    // list on the output. The blocks go out as they are, with no line end added here.
    for (const QByteArray &block : *lines)
        writeOutBytes(block);
    return kExitOk;
}

} // namespace

Command notesCommand() {
    const OptionGroup pause{{{kPause, QStringLiteral("Pause code for line breaks: 1P, 2P or 4P."),
                              QStringLiteral("1P|2P|4P")}}};
    return {QStringLiteral("notes"),
            QStringLiteral("the note list of a poem, one entry per line"),
            {tableOptions(), pause, poemArgument()},
            runNotes};
}

} // namespace ruvo::cli
