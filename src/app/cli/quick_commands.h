#pragma once
// ruvo-cli itself is a small front program: it runs the commands that need the core and QtCore
// alone (the note list, the accompaniment text, the vowel table) and hands every other command
// (the ones that play, list devices, render or mark stress, the program's help) to the full
// command line, ruvo-cli-full, which it starts in its own place: the same process, arguments
// and streams. So a note list never loads the audio, MIDI, synthesizer, sound file and speech
// libraries, whose loading takes longer than the conversion of a short poem. A second program
// rather than a module loaded at run time: the two share no state (the stop signals caught,
// the output's first failed write, the store problems told once) that a second copy of the
// core's code in a module would have to be kept from duplicating.

#include "app/cli/command_table.h"

namespace ruvo::cli {

/// The command `name` when the front program runs it itself, else nullptr.
const Command *findQuickCommand(const char *name);

/// Replaces this process by the full command line, run on `argv` as given. Returns only when
/// that program cannot be started, after printing why: the exit code then.
int handOverToFullCommandLine(char **argv);

} // namespace ruvo::cli
