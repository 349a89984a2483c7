#include "app/cli/command_table.h"

#include "app/cli/cli_io.h"

#include <cstdio>

namespace ruvo::cli {

namespace {

template <typename Visit> void forEachGroup(const Command &command, Visit visit) {
    for (const CommandPart &part : command.parts) {
        if (const auto *group = std::get_if<OptionGroup>(&part))
            visit(*group);
    }
}

template <typename Visit> void forEachPositional(const Command &command, Visit visit) {
    for (const CommandPart &part : command.parts) {
        if (const auto *positional = std::get_if<Positional>(&part))
            visit(*positional);
    }
}

/// "--name VALUE", or "-o VALUE" for a one-letter name.
QString optionUsage(const QCommandLineOption &option) {
    const QString &name = option.names().constFirst();
    QString text = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    if (!option.valueName().isEmpty())
        text += u' ' + option.valueName();
    return text;
}

/// The pieces of the usage line a group makes.
QStringList groupUsage(const OptionGroup &group) {
    QStringList each;
    for (const QCommandLineOption &option : group.options)
        each << optionUsage(option);
    switch (group.shape) {
    case OptionGroup::Shape::Each:
        for (QString &text : each)
            text = u'[' + text + u']';
        return each;
    case OptionGroup::Shape::OneOf:
        return {u'[' + each.join(u'|') + u']'};
    case OptionGroup::Shape::Required:
        return each;
    case OptionGroup::Shape::HelpOnly:
        break;
    }
    return {};
}

QString positionalUsage(const Positional &positional) {
    return positional.optional ? u'[' + positional.name + u']' : positional.name;
}

/// Declares the options and positional arguments of `command` to `parser`.
void declare(QCommandLineParser &parser, const Command &command) {
    // "-settings DIR" is --settings, as a one-dash word of a long name should be
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(command.summary);
    parser.addOptions(acceptedOptions(command));
    forEachPositional(command, [&parser](const Positional &positional) {
        parser.addPositionalArgument(positional.name, positional.description,
                                     positionalUsage(positional));
    });
}

/// The command's name, then each piece of its usage line.
QStringList usagePieces(const Command &command) {
    QStringList pieces{command.name};
    for (const CommandPart &part : command.parts) {
        if (const auto *group = std::get_if<OptionGroup>(&part))
            pieces << groupUsage(*group);
        else
            pieces << positionalUsage(std::get<Positional>(part));
    }
    return pieces;
}

/// "Usage: ruvo-cli " and the usage line, broken before a piece that would pass the width of
/// Qt's option list and continued under the first piece after the command's name.
QString wrappedUsage(const Command &command) {
    constexpr qsizetype kWidth = 79;
    const QStringList pieces = usagePieces(command);
    QString text = QStringLiteral("Usage: ruvo-cli ") + pieces.first();
    const QString indent(text.size() + 1, u' ');
    qsizetype column = text.size();
    for (const QString &piece : pieces.mid(1)) {
        if (column + 1 + piece.size() > kWidth) {
            text += u'\n' + indent + piece;
            column = indent.size() + piece.size();
        } else {
            text += u' ' + piece;
            column += 1 + piece.size();
        }
    }
    return text;
}

} // namespace

const QCommandLineOption &helpOption() {
    static const QCommandLineOption option({QStringLiteral("h"), QStringLiteral("help")},
                                           QStringLiteral("Show this help."));
    return option;
}

QList<QCommandLineOption> acceptedOptions(const Command &command) {
    QList<QCommandLineOption> options;
    forEachGroup(command, [&options](const OptionGroup &group) { options << group.options; });
    options << helpOption();
    return options;
}

int maxPositional(const Command &command) {
    int count = 0;
    forEachPositional(command, [&count](const Positional &positional) {
        count += static_cast<int>(positional.name.split(u' ', Qt::SkipEmptyParts).size());
    });
    return count;
}

QString usageLine(const Command &command) {
    return usagePieces(command).join(u' ');
}

QString commandHelp(const Command &command) {
    QCommandLineParser parser;
    declare(parser, command);
    const QString qtHelp = parser.helpText();
    // Qt's first line names the program's path and no command; the rest (the summary, then
    // every option and argument) is kept as Qt lays it out.
    const qsizetype firstBreak = qtHelp.indexOf(u'\n');
    return wrappedUsage(command) + (firstBreak < 0 ? QStringLiteral("\n") : qtHelp.mid(firstBreak));
}

QString alternatives(const QStringList &ids) {
    if (ids.size() < 2)
        return ids.join(QString());
    return ids.first(ids.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
           ids.last();
}

QString systemErrorText(const std::system_error &error) {
    QString reason = QString::fromLocal8Bit(error.code().message());
    if (error.code() == std::errc::resource_unavailable_try_again)
        return QStringLiteral("cannot start a thread: %1").arg(reason);
    return reason;
}

int runCommand(const Command &command, const QStringList &arguments) {
    QCommandLineParser parser;
    declare(parser, command);
    // the parser takes the command's name as the program's
    if (!parser.parse(arguments.mid(1))) {
        printError(parser.errorText());
        return kExitUsage;
    }
    if (parser.isSet(helpOption())) {
        writeOut(commandHelp(command));
        return kExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    const int most = maxPositional(command);
    if (positional.size() > most) {
        printError(QStringLiteral("unexpected argument: %1").arg(positional.at(most)));
        return kExitUsage;
    }
    try {
        return command.run(parser);
    } catch (const OutOfMemory &error) {
        printError(QStringLiteral("out of memory %1").arg(error.activity()));
    } catch (const std::bad_alloc &) {
        printError(QStringLiteral("%1: out of memory").arg(command.name));
    } catch (const std::system_error &error) {
        // a thread the system refused (a thread limit, no room for its stack) where the work
        // cannot go on without it
        printError(QStringLiteral("%1: %2").arg(command.name, systemErrorText(error)));
    }
    return kExitFailure;
}

} // namespace ruvo::cli
