// ruvo-cli sequence.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"

namespace ruvo::cli {

int runSequence(const QStringList &) {
    printError(QStringLiteral("sequence: not available in this build"));
    return kExitFailure;
}

} // namespace ruvo::cli
