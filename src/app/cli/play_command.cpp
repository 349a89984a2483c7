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

    Out xo(*env->midi, env->services());
    env->setStepTiming(xo);
    xo.XO_Init(env->deviceIndex(), -1);
    xo.XO_Loud(100);
    xo.XO_Temp(input->window.tempo);
    PlaybackState state;
    env->startClock();
    MelodyRun(state, env->services(), xo, input->window).run(input->notes);
    xo.XO_Close();
    return kExitOk;
}

} // namespace

Command playCommand() {
    QList<CommandPart> parts = melodyOptions(false);
    parts << runOptions() << poemArgument();
    return {QStringLiteral("play"), QStringLiteral("plays the melody of a poem"), parts, runPlay};
}

} // namespace ruvo::cli
