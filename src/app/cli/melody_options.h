#pragma once
// Options shared by the commands that run the melody: the poem, the mode, the tempo and the
// instrument, as a freshly opened main window has them unless told otherwise.

#include "app/cli/command_table.h"
#include "conversion/conversion.h"
#include "conversion/note_list.h"
#include "playback/headless_window.h"

#include <QCommandLineParser>
#include <optional>

namespace ruvo::cli {

struct MelodyInput {
    NoteList notes;
    QString text;         ///< the poem as converted, lines separated by CR LF
    EntrySources sources; ///< where every entry of `notes` came from in `text`, when asked for
    HeadlessMelodyWindow window;
};

/// The table options, then --beep|--midi (--beep alone when `beepOnly`), --tempo T (unless
/// `beepOnly`) and --instrument N.
QList<CommandPart> melodyOptions(bool beepOnly);

/// The table options, then --tempo T: what a sung melody takes (it is sung on the MIDI
/// mode's times, by a voice, not an instrument).
QList<CommandPart> sungMelodyOptions();

/// [FILE]: the poem, UTF-8; "-" or none for standard input.
Positional poemArgument();

/// Reads the poem (FILE or stdin), converts it with the chosen table and sets up the window
/// state; `midiByDefault` is the mode without --beep/--midi. With `withSources` it also notes
/// where every entry came from (eight bytes an entry, for the lyrics). nullopt after printing
/// the reason.
std::optional<MelodyInput> readMelodyInput(const QCommandLineParser &parser, bool midiByDefault,
                                           bool withSources = false);

} // namespace ruvo::cli
