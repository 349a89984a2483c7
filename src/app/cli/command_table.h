#pragma once
// The ruvo-cli commands as data: each command's name, one-line summary, options, positional
// arguments and run function. The parsing, the usage line and the --help text are all made
// from these declarations, so what the help shows is what the parser takes.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <system_error>
#include <variant>
#include <vector>

namespace ruvo::cli {

/// Options that belong together, and how the usage line shows them.
struct OptionGroup {
    enum class Shape {
        Each,     ///< "[--a] [--b VALUE]"
        OneOf,    ///< "[--a|--b VALUE]": the options exclude each other
        Required, ///< "--a VALUE": the command needs it
        HelpOnly, ///< only in the option list of --help, not in the usage line
    };
    QList<QCommandLineOption> options;
    Shape shape = Shape::Each;
};

/// A positional argument; every word of `name` is one argument ("ROW FIELD VALUE" takes
/// three).
struct Positional {
    QString name;
    QString description;
    bool optional = true;
};

/// One piece of a command's declaration, in the order of its usage line.
using CommandPart = std::variant<OptionGroup, Positional>;

struct Command {
    QString name;
    QString summary; ///< one line, for ruvo-cli --help
    QList<CommandPart> parts;
    /// Runs the command on the parsed arguments; returns the process exit code.
    int (*run)(const QCommandLineParser &parser) = nullptr;
};

// Every command and the choice among them belong to the full command line (command_list.cpp);
// the rest is the machinery that the quick front program shares with it.

/// Every command, in the order ruvo-cli --help lists them.
const std::vector<Command> &commandTable();

/// The command called `name`, or nullptr.
const Command *findCommand(const QString &name);

/// -h, --help: shows the help of the command it is given to.
const QCommandLineOption &helpOption();

/// Every option `command` accepts, --help included, in the order its help lists them.
QList<QCommandLineOption> acceptedOptions(const Command &command);

/// How many positional arguments `command` takes at most.
int maxPositional(const Command &command);

/// "notes [--defaults|--settings DIR] [--pause 1P|2P|4P] [FILE]".
QString usageLine(const Command &command);

/// What ruvo-cli COMMAND --help prints: the usage line, the summary, every option and
/// positional argument with its description.
QString commandHelp(const Command &command);

/// What ruvo-cli --help prints: the commands with their summaries.
QString programHelp();

/// What ruvo-cli --version prints: "ruvo-cli VERSION", the version of this build.
QString versionText();

/// "a, b or c", for the help texts that list the ids of a table.
QString alternatives(const QStringList &ids);

/// Runs ruvo-cli on `arguments` (the program's name first); returns the exit code.
int runCommandLine(const QStringList &arguments);

/// Runs `command` on `arguments` (the program's name, then the command's name first): parses
/// them, shows its help or runs it; memory running out, or a thread the system refuses where
/// the work needs it, becomes the command's message with exit code 1. Returns the exit code.
int runCommand(const Command &command, const QStringList &arguments);

/// What a std::system_error says to the user: "cannot start a thread: Resource temporarily
/// unavailable" for a thread that the system refused, else the system's reason.
QString systemErrorText(const std::system_error &error);

} // namespace ruvo::cli
