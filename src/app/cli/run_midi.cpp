#include "app/cli/run_environment.h"
#include "platform/null/null_midi_output.h"

namespace ruvo::cli {

bool makeMachineMidi(const QCommandLineParser &, RunEnvironment &env) {
    env.midi = std::make_unique<NullMidiOutput>();
    return true;
}

} // namespace ruvo::cli
