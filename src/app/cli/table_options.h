#pragma once
// The options that choose the vowel table of a command: --defaults or --settings DIR.

#include "notation/vowel_table.h"

#include <QCommandLineParser>
#include <optional>

namespace ruvo::cli {

void addTableOptions(QCommandLineParser &parser);

/// The table the options name: the defaults with --defaults, else the store's table.
/// On failure prints the reason and returns nullopt.
std::optional<VowelTable> tableFromOptions(const QCommandLineParser &parser);

} // namespace ruvo::cli
