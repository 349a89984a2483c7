#pragma once
// The options that choose the vowel table of a command: --defaults or --settings DIR.

#include "notation/vowel_table.h"

#include <QCommandLineParser>
#include <optional>

namespace ruvo {
class IniSettingsStore;
}

namespace ruvo::cli {

void addTableOptions(QCommandLineParser &parser);

/// --settings DIR alone, for commands that keep something else than the table in the folder;
/// `description` says what.
void addSettingsOption(QCommandLineParser &parser, const QString &description);

/// The store folder the options name: DIR of --settings, else the per-user folder. On
/// --defaults together with --settings prints the reason and returns nullopt.
std::optional<QString> settingsFolderFromOptions(const QCommandLineParser &parser);

/// Sends the problems of `store` (an unreadable or damaged store file, a failed save) to
/// stderr as they arise; each is told once in a run, whichever store object meets it.
void tellStoreProblems(IniSettingsStore &store);

/// The table the options name: the defaults with --defaults, else the table as the settings
/// window loads it from the store. On failure prints the reason and returns nullopt.
std::optional<VowelTable> tableFromOptions(const QCommandLineParser &parser);

/// ruvo-cli table [--defaults|--settings DIR] [--reset | --set ROW FIELD VALUE | --pause CODE]:
/// prints the table (ten lines VOWEL<TAB>stressed<TAB>unstressed<TAB>colour, then the pause
/// code), after saving the defaults or the one value given.
int runTable(const QStringList &args);

} // namespace ruvo::cli
