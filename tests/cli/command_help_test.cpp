// The help of ruvo-cli against its command table: the real binary's --help of every command
// shows every option the table declares for it, and its parser takes every option the help
// shows; ruvo-cli --help lists every command; the README's table shows each usage line.
#include "app/cli/command_table.h"
#include "support/process_run.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace ruvo::cli {
// failures name the command
void PrintTo(const Command &command, std::ostream *out) {
    *out << command.name.toStdString();
}
} // namespace ruvo::cli

using ruvo::cli::Command;
using ruvo::cli::commandTable;
using ruvo::testing::runCli;

namespace {

/// Runs of spaces and line breaks as one space: Qt wraps long descriptions.
QString oneLine(const QString &text) {
    return text.simplified();
}

/// "--name" or "-o", as the command line spells the option.
QString spelled(const QString &name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

/// The option names of the "Options:" section of a help text, each as spelled there.
std::set<std::string> documentedOptions(const QString &help) {
    std::set<std::string> names;
    const qsizetype start = help.indexOf(QStringLiteral("\nOptions:\n"));
    if (start < 0)
        return names;
    const qsizetype end = help.indexOf(QStringLiteral("\n\n"), start + 1);
    const QString section = help.mid(start, end < 0 ? -1 : end - start);
    // an option line starts with its names: "  -o, --output <OUT>  The file to write."
    static const QRegularExpression optionLine(QStringLiteral("^  (-[^ ,<]+(?:, -[^ ,<]+)*)"),
                                               QRegularExpression::MultilineOption);
    for (auto it = optionLine.globalMatch(section); it.hasNext();) {
        for (const QString &name : it.next().captured(1).split(QStringLiteral(", ")))
            names.insert(name.toStdString());
    }
    return names;
}

std::set<std::string> declaredNames(const Command &command) {
    std::set<std::string> names;
    for (const QCommandLineOption &option : ruvo::cli::acceptedOptions(command)) {
        for (const QString &name : option.names())
            names.insert(spelled(name).toStdString());
    }
    return names;
}

/// Whether `name` is one of an option that takes a value.
bool takesValue(const Command &command, const QString &name) {
    for (const QCommandLineOption &option : ruvo::cli::acceptedOptions(command)) {
        if (option.names().contains(name.mid(name.startsWith(QStringLiteral("--")) ? 2 : 1)))
            return !option.valueName().isEmpty();
    }
    return false;
}

class EveryCommand : public ::testing::TestWithParam<Command> {};

std::string commandName(const ::testing::TestParamInfo<Command> &info) {
    return info.param.name.toStdString();
}

} // namespace

TEST_P(EveryCommand, HelpShowsEveryDeclaredOptionWithItsValueAndDescription) {
    const Command &command = GetParam();
    const auto result = runCli({command.name, QStringLiteral("--help")});
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.constData();
    const QString help = QString::fromUtf8(result.out);
    // the binary prints what the table it is built from makes
    EXPECT_EQ(help, ruvo::cli::commandHelp(command));
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: ruvo-cli ") + command.name + u' '));
    EXPECT_TRUE(oneLine(help).contains(command.summary));

    for (const QCommandLineOption &option : ruvo::cli::acceptedOptions(command)) {
        QStringList spellings;
        for (const QString &name : option.names())
            spellings << spelled(name);
        QString shown = spellings.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            shown += QStringLiteral(" <") + option.valueName() + u'>';
        EXPECT_TRUE(help.contains(QStringLiteral("\n  ") + shown))
            << command.name.toStdString() << ": " << shown.toStdString() << " missing in\n"
            << result.out.constData();
        EXPECT_TRUE(oneLine(help).contains(oneLine(option.description())))
            << command.name.toStdString() << ": the description of " << shown.toStdString();
    }
    EXPECT_EQ(documentedOptions(help), declaredNames(command))
        << "the help documents exactly the options the table declares";
}

TEST_P(EveryCommand, ParserTakesEveryOptionTheHelpDocumentsAndNoOther) {
    const Command &command = GetParam();
    const QString help = QString::fromUtf8(runCli({command.name, QStringLiteral("--help")}).out);
    const std::set<std::string> documented = documentedOptions(help);
    ASSERT_FALSE(documented.empty());
    for (const std::string &spelling : documented) {
        // --help after the option: the parse must succeed, and nothing runs
        const QString option = QString::fromStdString(spelling);
        QStringList args{command.name, option};
        if (takesValue(command, option))
            args << QStringLiteral("1");
        args << QStringLiteral("--help");
        const auto result = runCli(args);
        EXPECT_EQ(result.exitCode, 0)
            << args.join(u' ').toStdString() << ": " << result.err.constData();
        EXPECT_FALSE(result.err.contains("Unknown option")) << result.err.constData();
        EXPECT_TRUE(result.out.startsWith("Usage: ruvo-cli "));
    }
    const auto unknown = runCli({command.name, QStringLiteral("--no-such-option")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err, "ruvo-cli: Unknown option 'no-such-option'.\n");
    EXPECT_TRUE(unknown.out.isEmpty());
}

TEST_P(EveryCommand, PositionalArgumentsAreShownAndCounted) {
    const Command &command = GetParam();
    const QString help = QString::fromUtf8(runCli({command.name, QStringLiteral("-h")}).out);
    const int most = ruvo::cli::maxPositional(command);
    for (const ruvo::cli::CommandPart &part : command.parts) {
        if (const auto *positional = std::get_if<ruvo::cli::Positional>(&part)) {
            EXPECT_TRUE(help.contains(QStringLiteral("\n  ") + positional->name + u' '));
            EXPECT_TRUE(oneLine(help).contains(oneLine(positional->description)));
        }
    }
    // one argument more than the command takes is refused before the command runs
    QStringList args{command.name};
    for (int i = 0; i <= most; ++i)
        args << QStringLiteral("extra%1").arg(i);
    const auto result = runCli(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err,
              QStringLiteral("ruvo-cli: unexpected argument: extra%1\n").arg(most).toUtf8());
}

INSTANTIATE_TEST_SUITE_P(CommandTable, EveryCommand, ::testing::ValuesIn(commandTable()),
                         commandName);

TEST(ProgramHelp, ListsEveryCommandWithItsSummary) {
    const auto result = runCli({QStringLiteral("--help")});
    EXPECT_EQ(result.exitCode, 0);
    const QString help = QString::fromUtf8(result.out);
    for (const Command &command : commandTable()) {
        const QRegularExpression line(QStringLiteral("\n  %1 +%2\n")
                                          .arg(QRegularExpression::escape(command.name),
                                               QRegularExpression::escape(command.summary)));
        EXPECT_TRUE(line.match(help).hasMatch()) << command.name.toStdString() << " missing in\n"
                                                 << result.out.constData();
    }
    // without a command the same list goes to stderr, as a usage error
    const auto bare = runCli({});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.err, result.out);
    EXPECT_EQ(runCli({QStringLiteral("help")}).out, result.out);
    const auto unknown = runCli({QStringLiteral("frobnicate")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err, "ruvo-cli: unknown command \"frobnicate\"; see ruvo-cli --help\n");
}

TEST(ProgramHelp, ReadmeTableShowsEachCommandsUsageLine) {
    QFile readme(QStringLiteral(RUVO_SCRIPTS_DIR "/../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype section = text.indexOf(QStringLiteral("\n## Command line\n"));
    ASSERT_GE(section, 0);
    // the table's rows: | `USAGE` | what it does |, with "|" written "\|" inside the cell
    static const QRegularExpression row(QStringLiteral("^\\| `((?:[^`])+)` \\|"),
                                        QRegularExpression::MultilineOption);
    QStringList shown;
    const qsizetype end = text.indexOf(QStringLiteral("\n## "), section + 1);
    for (auto it = row.globalMatch(text.mid(section, end - section)); it.hasNext();)
        shown << it.next().captured(1).replace(QStringLiteral("\\|"), QStringLiteral("|"));
    std::vector<std::string> usage;
    for (const Command &command : commandTable())
        usage.push_back(ruvo::cli::usageLine(command).toStdString());
    std::vector<std::string> rows;
    for (const QString &line : shown)
        rows.push_back(line.toStdString());
    EXPECT_EQ(rows, usage);
}
