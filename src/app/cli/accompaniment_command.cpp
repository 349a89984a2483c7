// ruvo-cli accompaniment.

#include "app/cli/cli_io.h"
#include "app/cli/commands.h"

namespace ruvo::cli {

int runAccompaniment(const QStringList &) {
    printError(QStringLiteral("accompaniment: not available in this build"));
    return kExitFailure;
}

} // namespace ruvo::cli
