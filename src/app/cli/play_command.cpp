// ruvo-cli play: plays the melody of a poem as the main window's play command does.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/melody_options.h"
#include "app/cli/run_environment.h"
#include "playback/melody_run.h"
#include "sequencer/out.h"

namespace ruvo::cli {

namespace {

int runPlay(const QCommandLineParser &parser) {
    auto input = readMelodyInput(parser, false);
    if (!input)
        return kExitUsage;
    auto env = makeRunEnvironment(parser);
    if (!env)
        return kExitUsage;
    // A stop signal closes the run's window: the melody run returns at its next step.
    env->onStop = [&input] { input->window.closed = true; };

    Out &xo = env->makeSequencer();
    // The speaker's tones need no MIDI device; MIDI mode does, before anything plays.
    if (!env->openDevice(QStringLiteral("play"), -1, input->window.midi))
        return env->exitCode(kExitFailure);
    xo.XO_Loud(100);
    xo.XO_Temp(input->window.tempo);
    PlaybackState state;
    env->startClock();
    MelodyRun(state, env->services(), xo, input->window).run(input->notes);
    env->closeSequencer();
    return env->exitCode(kExitOk);
}

} // namespace

Command playCommand() {
    QList<CommandPart> parts = melodyOptions(false);
    parts << runOptions() << poemArgument();
    return {QStringLiteral("play"), QStringLiteral("plays the melody of a poem"), parts, runPlay};
}

} // namespace ruvo::cli
