// ruvo-cli table: shows the vowel table of the store, or saves one change to it first.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/table_options.h"
#include "notation/vowel_table_store.h"
#include "platform/settings/ini_settings_store.h"

namespace ruvo::cli {

namespace {

// The look-ups below and the declarations in tableCommand share these names, so an option can't be
// declared under one name and asked for under another.
const QString kReset = QStringLiteral("reset");
const QString kSet = QStringLiteral("set");
const QString kPause = QStringLiteral("pause");

// Gathers the rows and the pause code into one text and writes it in a single call. The colour
// goes out as a signed decimal, so a negative one keeps its minus sign.
void printTable(const VowelTable &table) {
    QString out;
    for (const VowelRow &row : table.rows())
        out += row.vowel + u'\t' + row.stressedCode + u'\t' + row.unstressedCode + u'\t' +
               QString::number(row.colour) + u'\n';
    out += table.pauseCode() + u'\n';
    writeOut(out);
}

/// Row 0-9, or the vowel of the row.
std::optional<int> parseRow(const QString &text) {
    // Exactly one character is taken: "10" is refused, not read as row 1, and an empty text stops
    // here, before text[0] is read.
    if (text.size() != 1)
        return std::nullopt;
    // Digits are tried before vowels; "7" gives 55 - 48 = 7.
    if (text[0] >= u'0' && text[0] <= u'9')
        return text[0].unicode() - u'0';
    const int row = VowelTable::rowOfVowel(text[0]);
    // A negative row means that the character is no vowel of the table; it becomes nullopt so that
    // it never reaches a store address.
    return row < 0 ? std::nullopt : std::optional<int>(row);
}

/// Writes one value, checked as the window would take it. Returns an exit code.
int setOneValue(SettingsStore &store, const QStringList &positional) {
    // runTable has already made sure that --set came with exactly three positional arguments, so
    // at(0) to at(2) exist.
    const auto row = parseRow(positional.at(0));
    if (!row) {
        printError(QStringLiteral("ROW is 0 to 9 or a vowel, not \"%1\"").arg(positional.at(0)));
        return kExitUsage;
    }
    const QString &field = positional.at(1);
    // A copy, because the colour branch rewrites it before the write at the end.
    QString value = positional.at(2);
    StoreAddress address;
    if ((field == u"stressed" || field == u"unstressed") && value.isEmpty()) {
        // an empty code reads back as the default, so it would seem saved and not be
        printError(QStringLiteral("a code cannot be empty: an empty stored code loads as the "
                                  "default; use --reset for the defaults"));
        return kExitUsage;
    }
    if (field == u"stressed") {
        address = stressedCodeAddress(*row);
    } else if (field == u"unstressed") {
        address = unstressedCodeAddress(*row);
    } else if (field == u"colour") {
        const auto colour = parseColourValue(value);
        if (!colour) {
            printError(
                QStringLiteral("a colour is 0 to 16777215 or -2147483633, not \"%1\"").arg(value));
            return kExitUsage;
        }
        // stored as the window stores it: no sign or zeros in front
        value = QString::number(*colour);
        address = colourAddress(*row);
    } else {
        printError(
            QStringLiteral("FIELD is stressed, unstressed or colour, not \"%1\"").arg(field));
        return kExitUsage;
    }
    // Every refusal above returned before this point, so a bad argument leaves the store as it
    // was. A failed write gives kExitFailure, which runTable answers with a message naming the
    // store file.
    return store.write(kStoreApplication, address.section, address.key, value) ? kExitOk
                                                                               : kExitFailure;
}

// Needs exactly one of the three options to be set, which runTable ensures: whatever is neither
// --reset nor --set is handled as --pause.
int changeStore(const QCommandLineParser &parser, IniSettingsStore &store) {
    if (parser.isSet(kReset))
        return saveVowelTable(store, VowelTable(), {}) ? kExitOk : kExitFailure;
    if (parser.isSet(kSet))
        return setOneValue(store, parser.positionalArguments());
    const QString code = parser.value(kPause);
    // The code is stored as typed, so it has to match an entry of the list before it is written.
    if (!kPauseCodes.contains(code)) {
        printError(QStringLiteral("--pause takes 1P, 2P or 4P, not \"%1\"").arg(code));
        return kExitUsage;
    }
    const StoreAddress address = pauseCodeAddress();
    return store.write(kStoreApplication, address.section, address.key, code) ? kExitOk
                                                                              : kExitFailure;
}

int runTable(const QCommandLineParser &parser) {
    const int changes =
        int(parser.isSet(kReset)) + int(parser.isSet(kSet)) + int(parser.isSet(kPause));
    const int wantedPositional = parser.isSet(kSet) ? 3 : 0;
    // With --set, "3 colour 255" makes one change and three positionals, which passes; "--pause 2P
    // x" has one positional where none is wanted and is refused. A bare "table" counts 0 and 0,
    // and just prints.
    if (changes > 1 || parser.positionalArguments().size() != wantedPositional) {
        printError(QStringLiteral("use one of --reset, --set ROW FIELD VALUE or --pause CODE"));
        return kExitUsage;
    }
    if (changes > 0 && usesDefaultTable(parser)) {
        printError(QStringLiteral("--defaults reads no store, so it cannot save one"));
        return kExitUsage;
    }
    const auto folder = settingsFolderFromOptions(parser);
    if (!folder)
        return kExitUsage;

    // This store object lives only for the change and is gone before tableFromOptions opens its
    // own on the same folder. The table printed is therefore the one read back after saving, not
    // an echo of the arguments.
    if (changes > 0) {
        IniSettingsStore store(*folder);
        // a failed save tells its reason there
        tellStoreProblems(store);
        const int result = changeStore(parser, store);
        // Only a failed write gets this message; on kExitUsage the reason has been printed where
        // the value was refused. Either way no table is printed.
        if (result == kExitFailure)
            printError(QStringLiteral("could not write the settings store %1")
                           .arg(store.filePath(kStoreApplication)));
        if (result != kExitOk)
            return result;
    }
    const auto table = tableFromOptions(parser);
    if (!table)
        return kExitUsage;
    printTable(*table);
    return kExitOk;
}

} // namespace

/// table [--defaults|--settings DIR] [--reset | --set ROW FIELD VALUE | --pause CODE]: prints
/// the table (ten lines VOWEL<TAB>stressed<TAB>unstressed<TAB>colour, then the pause code),
/// after saving the defaults or the one value given.
Command tableCommand() {
    // --set is declared without a value name, so the parser treats it as a plain flag, and ROW,
    // FIELD and VALUE arrive as positional arguments. That is why runTable counts them itself.
    OptionGroup changes{
        {{kReset, QStringLiteral("Save the default table and pause code.")},
         {kSet, QStringLiteral("Save one value: ROW (0-9 or the vowel), FIELD (stressed, "
                               "unstressed or colour), VALUE.")},
         {kPause, QStringLiteral("Save the pause code: 1P, 2P or 4P."), QStringLiteral("CODE")}},
        OptionGroup::Shape::OneOf};
    Positional value{QStringLiteral("ROW FIELD VALUE"),
                     QStringLiteral("With --set: the value to save; put \"--\" before a value "
                                    "that starts with \"-\".")};
    return {QStringLiteral("table"),
            QStringLiteral("shows the vowel table of the store, or changes one value of it"),
            {tableOptions(), changes, value},
            runTable};
}

} // namespace ruvo::cli
