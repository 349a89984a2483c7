#pragma once
// The declaration of every ruvo-cli command, each defined in its own <name>_command.cpp and
// gathered into the command table.

#include "app/cli/command_table.h"

namespace ruvo::cli {

Command notesCommand();
Command noteCommand();
Command playCommand();
Command singCommand();
Command accompanimentCommand();
Command sequenceCommand();
Command devicesCommand();
Command exportCommand();
Command stressCommand();
Command tableCommand();
Command verseCommand();

/// True when `arguments` (the program's, its name first) export an engraved score (-o ending
/// in .pdf or .svg): such a run draws text, and needs a QGuiApplication.
bool exportEngravesAScore(const QStringList &arguments);

} // namespace ruvo::cli
