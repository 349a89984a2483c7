#include "app/cli/table_options.h"

namespace ruvo::cli {

void addTableOptions(QCommandLineParser &parser) {
    parser.addOption({QStringLiteral("defaults"),
                      QStringLiteral("Use the default vowel table and pause code \"1P\".")});
}

std::optional<VowelTable> tableFromOptions(const QCommandLineParser &) { return VowelTable(); }

} // namespace ruvo::cli
