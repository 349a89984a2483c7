#include "app/cli/run_environment.h"
#include "platform/realtime/realtime_sound_services.h"

namespace ruvo::cli {

bool makeRealServices(const QCommandLineParser &, RunEnvironment &env) {
    env.timing = std::make_unique<RealtimeSoundServices>();
    return true;
}

} // namespace ruvo::cli
