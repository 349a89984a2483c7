#pragma once
// The accompaniment a melody run composes as pattern text: the melody cells (gathered in the
// main window's accompaniment text), a bass line derived from them, and three drum lines.

#include "playback/playback_state.h"

#include <QString>

namespace ruvo {

/// A pause, in either mode: three empty cells on the melody and the bass.
void pauseCellsStep(QString &melody, PlaybackState &state);

/// The bass note nearest to m / 2 (halves to even), then an empty cell. m: MIDI note number.
void bassCellStep(int midiNote, PlaybackState &state);

/// A whole note: one more empty cell on the note and on the bass.
void wholeNoteStep(PlaybackState &state);

/// The note's cells and an empty cell onto the melody.
void melodyCellsStep(QString &melody, const PlaybackState &state);

/// One bar of bass drum, snare and hi-hat strings.
void drumStep(PlaybackState &state);

/// End of a run: the finished pattern text of melody, bass and drums (drum lines cut to the
/// melody's length), every line ending in CR LF.
QString assembleTracks(const QString &melody, PlaybackState &state);

} // namespace ruvo
