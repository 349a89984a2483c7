// ruvo-cli devices.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"

namespace ruvo::cli {

int runDevices(const QStringList &) {
    printError(QStringLiteral("devices: not available in this build"));
    return kExitFailure;
}

} // namespace ruvo::cli
