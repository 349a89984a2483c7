// ruvo-cli play.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"

namespace ruvo::cli {

int runPlay(const QStringList &) {
    printError(QStringLiteral("play: not available in this build"));
    return kExitFailure;
}

} // namespace ruvo::cli
