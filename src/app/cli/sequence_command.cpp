// ruvo-cli sequence: loads a pattern text into the sequencer and plays it.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/run_environment.h"
#include "app/cli/table_options.h"
#include "sequencer/out.h"

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace ruvo::cli {

namespace {

const QString kSections = QStringLiteral("sections");
const QString kStep = QStringLiteral("step");
const QString kLoud = QStringLiteral("loud");
const QString kEvents = QStringLiteral("events");

struct SequenceOptions {
    QString sections = QStringLiteral("0");
    int step = 100;
    int loud = 100;
    bool events = false;
    QString file;
};

std::optional<int> readInt(const QCommandLineParser &parser, const QString &name, int minimum,
                           int maximum = std::numeric_limits<int>::max()) {
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < minimum || value > maximum) {
        QString range;
        if (maximum < std::numeric_limits<int>::max())
            range = QStringLiteral(" from %1 to %2").arg(minimum).arg(maximum);
        else if (minimum > std::numeric_limits<int>::min())
            range = QStringLiteral(" of %1 or more").arg(minimum);
        printError(QStringLiteral("--%1 takes a whole number%2, not \"%3\"")
                       .arg(name, range, parser.value(name)));
        return std::nullopt;
    }
    return value;
}

/// The longest step, a minute: a stop lets the step in progress play first, so a step of days
/// would make the playback unstoppable.
constexpr int kLongestStepMs = 60000;

std::optional<SequenceOptions> readSequenceOptions(const QCommandLineParser &parser) {
    SequenceOptions options;
    options.sections = parser.value(kSections);
    const std::optional<int> step = readInt(parser, kStep, 0, kLongestStepMs);
    const std::optional<int> loud = readInt(parser, kLoud, std::numeric_limits<int>::min());
    if (!step || !loud)
        return std::nullopt;
    options.step = *step;
    options.loud = *loud;
    options.events = parser.isSet(kEvents);
    if (!parser.positionalArguments().isEmpty())
        options.file = parser.positionalArguments().first();
    return options;
}

/// Event lines go where the trace goes, so that they fall into place among the messages.
std::function<void(const QString &)> eventWriter(RunEnvironment &env) {
    if (env.trace)
        return [&env](const QString &what) { env.trace->write(env.timing->clockMs(), what); };
    return [&env](const QString &what) {
        writeOut(QString::number(env.timing->clockMs()) + u' ' + what + u'\n');
        flushOut();
    };
}

void connectEvents(Out &xo, RunEnvironment &env) {
    const auto write = eventWriter(env);
    xo.Tact = [write](int step) { write(QStringLiteral("tact %1").arg(step)); };
    xo.List = [write](int section, int count) {
        write(QStringLiteral("list %1 %2").arg(section).arg(count));
    };
    xo.Note = [write](int note) { write(QStringLiteral("note %1").arg(note)); };
}

/// On a terminal, the section and step being played, rewritten in place.
void connectProgress(Out &xo) {
    xo.Tact = [&xo](int step) {
        std::fprintf(stderr, "\rsection %d step %d   ", xo.XO_List() - 1, step);
        std::fflush(stderr);
    };
}

int runSequence(const QCommandLineParser &parser) {
    const std::optional<SequenceOptions> options = readSequenceOptions(parser);
    if (!options)
        return kExitUsage;
    const std::optional<QString> data = readTextInput(options->file);
    if (!data)
        return kExitUsage;
    const std::unique_ptr<RunEnvironment> env = makeRunEnvironment(parser);
    if (!env)
        return kExitUsage;

    Out &xo = env->makeSequencer();
    const bool showProgress =
        !env->onVirtualClock() && !env->trace && !options->events && isatty(2);
    if (!env->openDevice(QStringLiteral("sequence"), options->events || showProgress ? -1 : 0))
        return env->exitCode(kExitFailure);
    if (options->events)
        connectEvents(xo, *env);
    else if (showProgress)
        connectProgress(xo);

    // Opening the device lets the event loop run once, which moves the virtual clock; the
    // playback's clock reads 0 where it starts, as every traced run's does.
    env->startClock();
    xo.XO_Temp(options->step);
    xo.XO_Loud(options->loud);
    xo.XO_Load(options->sections, *data);
    // A stop signal may close and destroy the sequencer inside the playback.
    xo.XO_Play();
    if (showProgress)
        std::fputc('\n', stderr);
    env->closeSequencer();
    return env->exitCode(kExitOk);
}

} // namespace

Command sequenceCommand() {
    const OptionGroup sequencer{
        {{kSections,
          QStringLiteral("Section list, for example \"0 + 1 + 2\" or \"0,1\" (default 0)."),
          QStringLiteral("LIST"), QStringLiteral("0")},
         {kStep, QStringLiteral("Milliseconds of one step (default 100)."), QStringLiteral("MS"),
          QStringLiteral("100")},
         {kLoud,
          QStringLiteral("Velocity of every note-on (default 100; outside 0 to 255 no note-on "
                         "is sent)."),
          QStringLiteral("V"), QStringLiteral("100")},
         {kEvents, QStringLiteral("Write the sequencer's step, section and note events.")}}};
    const Positional patterns{QStringLiteral("FILE"),
                              QStringLiteral("Pattern data (UTF-8); - or none: standard input.")};
    QList<CommandPart> parts{
        settingsOption(QStringLiteral("Read the stored MIDI device from the settings store in DIR "
                                      "instead of the per-user folder.")),
        sequencer};
    parts << runOptions() << patterns;
    return {QStringLiteral("sequence"),
            QStringLiteral("plays pattern text through the step sequencer"), parts, runSequence};
}

} // namespace ruvo::cli
