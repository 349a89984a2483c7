// ruvo-cli stress: marks the stress of a poem's words, or adds a word to the exception list.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/melody_options.h"
#include "app/cli/table_options.h"
#include "conversion/stress_exceptions.h"
#include "platform/espeak/espeak_stress_source.h"
#include "platform/settings/ini_settings_store.h"
#include "verse/scansion.h"

namespace ruvo::cli {

namespace {

const QString kAdd = QStringLiteral("add");

int addException(StressExceptions &exceptions, const QString &word) {
    QString error;
    QString replaced;
    if (!exceptions.add(word, &error, &replaced)) {
        printError(error);
        // A word that is no marked word is a bad value; a list that cannot be written fails.
        const auto entry = parseStressException(word);
        return entry && !entry->vowels.isEmpty() ? kExitFailure : kExitUsage;
    }
    if (!replaced.isEmpty())
        printError(QStringLiteral("\"%1\" replaces \"%2\" in %3")
                       .arg(word.toLower(), replaced, exceptions.filePath()));
    return kExitOk;
}

int markFile(StressExceptions &exceptions, const QString &path) {
    QString error;
    if (!exceptions.load(&error)) {
        printError(error);
        return kExitUsage;
    }
    for (const QString &problem : exceptions.problems())
        printError(QStringLiteral("%1 %2").arg(exceptions.filePath(), problem));

    const auto text = readTextInput(path);
    if (!text)
        return kExitUsage;
    EspeakStressSource source;
    if (!source.isAvailable()) {
        printError(source.errorText());
        return kExitFailure;
    }
    // words of two readings take the one their stanza's metre keeps
    verse::VerseReader reader(source, &exceptions);
    QString marked = reader.markText(*text);
    // readTextInput made every line break CR LF; a command-line tool prints LF.
    marked.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    writeOut(marked);
    return kExitOk;
}

/// stress [--settings DIR] [FILE]: prints FILE (a poem, UTF-8) with an apostrophe right after
/// the stressed vowel of every word that had none, line breaks as LF.
/// stress [--settings DIR] --add WORD: puts WORD ("за'мок") into the exception list
/// "stress-exceptions.txt" of the settings folder, replacing an entry of the same word.
/// Exit codes: 0 done, 1 the list could not be written or espeak-ng did not start, 2 a usage
/// error, an unreadable or invalid input, or a word that is no marked Russian word.
int runStress(const QCommandLineParser &parser) {
    const std::optional<QString> folder = settingsFolderFromOptions(parser);
    if (!folder)
        return kExitUsage;
    StressExceptions exceptions(*folder);

    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(kAdd)) {
        if (!positional.isEmpty()) {
            printError(QStringLiteral("--add takes no FILE"));
            return kExitUsage;
        }
        return addException(exceptions, parser.value(kAdd));
    }
    return markFile(exceptions, positional.isEmpty() ? QString() : positional.first());
}

} // namespace

Command stressCommand() {
    const OptionGroup add{{{kAdd,
                            QStringLiteral("Add WORD, marked with an apostrophe after its "
                                           "stressed vowel, to the exception list."),
                            QStringLiteral("WORD'")}}};
    return {QStringLiteral("stress"),
            QStringLiteral("marks the stress of every unmarked word; --add adds an exception"),
            {settingsOption(
                 QStringLiteral("Keep the exception list in DIR instead of the per-user folder.")),
             add, poemArgument()},
            runStress};
}

} // namespace ruvo::cli
