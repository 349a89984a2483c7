// ruvo-cli play: plays the melody of a poem as the main window's play command does.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"
#include "app/cli/melody_options.h"
#include "app/cli/run_environment.h"
#include "platform/realtime/steady_step_timing.h"
#include "playback/melody_run.h"
#include "sequencer/out.h"

namespace ruvo::cli {

int runPlay(const QStringList &args) {
    QCommandLineParser parser;
    addMelodyOptions(parser, false);
    addRunOptions(parser);
    if (!parseArguments(parser, args, 1))
        return kExitUsage;
    auto input = readMelodyInput(parser, false);
    if (!input)
        return kExitUsage;
    auto env = makeRunEnvironment(parser);
    if (!env)
        return kExitUsage;

    Out xo(*env->midi, env->services());
    if (!env->virtualClock)
        xo.setStepTiming(std::make_shared<RealtimeStepTiming>());
    xo.XO_Init(env->deviceIndex(), -1);
    xo.XO_Loud(100);
    xo.XO_Temp(input->window.tempo);
    PlaybackState state;
    env->startClock();
    MelodyRun(state, env->services(), xo, input->window).run(input->notes);
    xo.XO_Close();
    return kExitOk;
}

} // namespace ruvo::cli
