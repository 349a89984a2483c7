// ruvo-cli: the program's functions without a window.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/export_command.h"
#include "app/cli/stress_command.h"
#include "app/cli/table_options.h"
#include "files/native_path.h"

#include <QCoreApplication>
#include <array>

namespace {

struct Command {
    const char *name;
    const char *usage;
    int (*run)(const QStringList &args);
};

const std::array kCommands{
    Command{"notes", "notes [--defaults|--settings DIR] [--pause 1P|2P|4P] [FILE]",
            ruvo::cli::runNotes},
    Command{"note", "note CODE [--play [--midi]]", ruvo::cli::runNote},
    Command{"play",
            "play [--defaults|--settings DIR] [--beep|--midi] [--tempo T] [--instrument N] "
            "[--device N] [--virtual-clock] [--trace] [FILE]",
            ruvo::cli::runPlay},
    Command{"accompaniment",
            "accompaniment [--defaults|--settings DIR] [--beep] [--instrument N] [FILE]",
            ruvo::cli::runAccompaniment},
    Command{"sequence",
            "sequence [--settings DIR] [--sections LIST] [--step MS] [--loud V] [--device N] "
            "[--events] [--virtual-clock] [--trace] [FILE]",
            ruvo::cli::runSequence},
    Command{"devices", "devices [--settings DIR] [--select N]", ruvo::cli::runDevices},
    Command{"export",
            "export [--defaults|--settings DIR] [--beep|--midi] [--tempo T] [--instrument N] "
            "[--accompaniment] [--rate 44100|48000] FILE -o OUT.mid|OUT.wav",
            ruvo::cli::runExport},
    Command{"stress", "stress [--settings DIR] [--add WORD] [FILE]", ruvo::cli::runStress},
    Command{"table",
            "table [--defaults|--settings DIR] [--reset | --set ROW stressed|unstressed|colour "
            "VALUE | --pause CODE]",
            ruvo::cli::runTable},
};

void printUsage(FILE *to) {
    QByteArray text = "Usage: ruvo-cli COMMAND [OPTIONS]\n\nCommands:\n";
    for (const auto &command : kCommands)
        text += QByteArray("  ") + command.usage + "\n";
    text += "\nText files are UTF-8; FILE omitted or \"-\" reads standard input.\n";
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), to);
}

/// The arguments as given, bytes that are no UTF-8 kept (file names open by their bytes).
QStringList argumentsOf(int argc, char **argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(ruvo::files::pathFromNative(QByteArray(argv[i])));
    return args;
}

int runCommand(const QStringList &args) {
    if (args.size() < 2) {
        printUsage(stderr);
        return ruvo::cli::kExitUsage;
    }
    const QString name = args.at(1);
    if (name == u"--help" || name == u"-h" || name == u"help") {
        printUsage(stdout);
        return ruvo::cli::kExitOk;
    }
    for (const auto &command : kCommands) {
        if (name == QLatin1String(command.name))
            return command.run(args.mid(1));
    }
    ruvo::cli::printError(QStringLiteral("unknown command \"%1\"; see ruvo-cli --help").arg(name));
    return ruvo::cli::kExitUsage;
}

} // namespace

int main(int argc, char **argv) {
    // before Qt or a command opens anything that could take a closed stream's number
    ruvo::cli::guardStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ruvo"));
    // every command's output is checked when it ends
    return ruvo::cli::finishOutput(runCommand(argumentsOf(argc, argv)));
}
