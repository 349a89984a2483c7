#pragma once
// The Standard MIDI File of a recorded performance: format 1, a conductor track with a bar a
// system of the score and a tempo a bar, which keeps every event at the time it was played
// from the first note on (midi_beats.h), then one track per instrument of the performance.

#include "export/midi_beats.h"
#include "export/performance.h"

#include <QByteArray>
#include <QIODevice>

namespace ruvo {

/// The General MIDI program of a speaker-mode melody: "Lead 1 (square)", the speaker's wave.
inline constexpr int kSpeakerProgram = 80;

/// The Standard MIDI File of `performance`:
///  - a MIDI-mode melody: one track on the played channel with the program changes as played,
///    every note turned off where the next entry of the note list starts (the last one where
///    the run ends), and a lyric before every note whose entry has one (its syllable as it is
///    written, without the stress marks, in UTF-8 as the track names are);
///  - a speaker-mode melody: one track on channel 0, program kSpeakerProgram, a note of the
///    nearest pitch for every tone that sounds, lasting as long as the tone;
///  - an auto-composition: one track per channel (melody, bass, drums), with the messages the
///    sequencer sent; a note left sounding is turned off where its channel's next note starts
///    later, or one step after the last step.
/// A note-off that turns off no sounding note is left out.
/// The file is written to `out` as it is made (`out` open for writing; it must seek, as each
/// track's length is filled in when the track is complete). False when a write fails.
bool writeStandardMidiFile(const Performance &performance, QIODevice &out);

/// The same file's bytes.
QByteArray standardMidiFile(const Performance &performance);

/// The nearest MIDI note of a speaker tone of `hz` hertz, or -1 when the tone is silent or
/// above note 127.
int speakerToneNote(int hz);

} // namespace ruvo
