#include "app/cli/table_options.h"

#include "app/cli/cli_io.h"
#include "files/problem_text.h"
#include "notation/vowel_table_store.h"
#include "platform/settings/ini_settings_store.h"

#include <QSet>
#include <functional>

namespace ruvo::cli {

namespace {

const QString kDefaults = QStringLiteral("defaults");
const QString kSettings = QStringLiteral("settings");

QCommandLineOption settingsFolderOption(const QString &description) {
    return {kSettings, description, QStringLiteral("DIR")};
}

QCommandLineOption storeFolderOption() {
    return settingsFolderOption(
        QStringLiteral("Use the settings store in DIR instead of the per-user folder."));
}

} // namespace

OptionGroup tableOptions() {
    return {{{kDefaults, QStringLiteral("Use the default vowel table and pause code \"1P\".")},
             storeFolderOption()},
            OptionGroup::Shape::OneOf};
}

OptionGroup settingsOption() {
    return {{storeFolderOption()}};
}

OptionGroup settingsOption(const QString &description) {
    return {{settingsFolderOption(description)}};
}

std::optional<QString> settingsFolderFromOptions(const QCommandLineParser &parser) {
    // optionNames() holds the options given, so commands without --defaults may ask too
    const QStringList given = parser.optionNames();
    if (given.contains(kDefaults) && given.contains(kSettings)) {
        printError(QStringLiteral("--defaults and --settings exclude each other"));
        return std::nullopt;
    }
    if (given.contains(kSettings)) {
        const QString folder = parser.value(kSettings);
        if (folder.isEmpty()) {
            printError(QStringLiteral("--settings needs a folder"));
            return std::nullopt;
        }
        return folder;
    }
    QString folder = IniSettingsStore::defaultFolder();
    if (folder.isEmpty()) {
        printError(IniSettingsStore::noDefaultFolderReason());
        return std::nullopt;
    }
    return folder;
}

bool usesDefaultTable(const QCommandLineParser &parser) {
    return parser.optionNames().contains(kDefaults);
}

void tellStoreProblems(IniSettingsStore &store) {
    store.setProblemHandler([](const Problem &problem) {
        static QSet<QString> told;
        const QString words = files::englishText(problem);
        if (told.contains(words))
            return;
        told.insert(words);
        printError(words);
    });
}

std::optional<VowelTable> tableFromOptions(const QCommandLineParser &parser) {
    // Asked for even when --defaults is given, because this call is what refuses --defaults
    // together with --settings.
    const auto folder = settingsFolderFromOptions(parser);
    if (!folder)
        return std::nullopt;
    VowelTable table;
    if (usesDefaultTable(parser))
        return table;
    IniSettingsStore store(*folder);
    // Set before loading, so that problems met while reading the file are already reported.
    tellStoreProblems(store);
    // nothing waits for window events here
    loadVowelTable(store, table, {});
    return table;
}

} // namespace ruvo::cli
