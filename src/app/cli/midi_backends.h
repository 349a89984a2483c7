#pragma once
// How ruvo-cli builds the machine's MIDI output: which backends its list holds and the
// built-in synthesizer's sound font. RUVO_MIDI (MachineMidiOptions::defaultBackendIds() by
// default, or "none") chooses the backends, RUVO_SOUND_FONT the font.

#include "app/cli/command_table.h"
#include "platform/midi/machine_midi_output.h"

#include <QCommandLineParser>
#include <optional>

namespace ruvo::cli {

/// --midi-backends LIST, which wins over RUVO_MIDI; shown in the help's option list only.
OptionGroup midiBackendsOption();

/// The built-in synthesizer's sound font: the one RUVO_SOUND_FONT names, else the first default
/// found (empty: none). A RUVO_SOUND_FONT that is refused (missing, a folder, not a sound font)
/// is reported on stderr with the font used instead.
QString configuredSoundFont();

/// The backends of the device list, from --midi-backends LIST or else RUVO_MIDI (every backend
/// without either); prints the known ids and returns nullopt for a list that holds any other.
std::optional<QStringList> chosenMidiBackends(const QCommandLineParser &parser);

/// The options of the environment (and of --audio ID for the synthesizer's sound, when the
/// parser has it); prints the reason and returns nullopt on a bad backend list.
std::optional<MachineMidiOptions> machineMidiOptions(const QCommandLineParser &parser);

} // namespace ruvo::cli
