#pragma once
// The options that choose the settings store and the vowel table of a command: --defaults or
// --settings DIR.

#include "app/cli/command_table.h"
#include "notation/vowel_table.h"

#include <QCommandLineParser>
#include <optional>

namespace ruvo {
class IniSettingsStore;
}

namespace ruvo::cli {

/// --defaults | --settings DIR: the default table, or the table of the store in DIR.
OptionGroup tableOptions();

/// --settings DIR alone: the settings store in DIR.
OptionGroup settingsOption();
/// --settings DIR alone, for commands that keep something else than the table in the folder;
/// `description` says what.
OptionGroup settingsOption(const QString &description);

/// The store folder the options name: DIR of --settings, else the per-user folder. On
/// --defaults together with --settings prints the reason and returns nullopt.
std::optional<QString> settingsFolderFromOptions(const QCommandLineParser &parser);

/// Whether --defaults is given: the default table, and no store read.
bool usesDefaultTable(const QCommandLineParser &parser);

/// Sends the problems of `store` (an unreadable or damaged store file, a failed save) to
/// stderr as they arise; each is told once in a run, whichever store object meets it.
void tellStoreProblems(IniSettingsStore &store);

/// The table the options name: the defaults with --defaults, else the table as the settings
/// window loads it from the store. On failure prints the reason and returns nullopt.
std::optional<VowelTable> tableFromOptions(const QCommandLineParser &parser);

} // namespace ruvo::cli
