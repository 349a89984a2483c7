// ruvo-cli notes: the note list of a poem, one entry per line.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/table_options.h"
#include "conversion/conversion.h"

namespace ruvo::cli {

int runNotes(const QStringList &args) {
    QCommandLineParser parser;
    addTableOptions(parser);
    parser.addOption({QStringLiteral("pause"),
                      QStringLiteral("Pause code for line breaks: 1P, 2P or 4P."),
                      QStringLiteral("CODE")});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Poem, UTF-8; - for stdin."));
    if (!parseArguments(parser, args, 1))
        return kExitUsage;

    auto table = tableFromOptions(parser);
    if (!table)
        return kExitUsage;
    if (parser.isSet(QStringLiteral("pause")) &&
        !table->setPauseCode(parser.value(QStringLiteral("pause")))) {
        printError(QStringLiteral("--pause takes 1P, 2P or 4P, not \"%1\"")
                       .arg(parser.value(QStringLiteral("pause"))));
        return kExitUsage;
    }
    const auto positional = parser.positionalArguments();
    const auto text = readTextInput(positional.isEmpty() ? QString() : positional.first());
    if (!text)
        return kExitUsage;

    const NoteList notes = convertToNotes(*text, defaultStripSet(), *table, table->pauseCode());
    QString out;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        out.append(notes.view(i));
        out.append(u'\n');
        if (out.size() > (1 << 16)) {
            writeOut(out);
            out.truncate(0);
        }
    }
    writeOut(out);
    return kExitOk;
}

} // namespace ruvo::cli
