#pragma once
// The score of a recorded melody as MusicXML: one part on one staff, a note for every written
// note (written_melody.h) with its syllable as the lyric, one measure per poem line (longer
// lines in measures of at most kMaxMeasureQuarters), each measure in a time signature of its
// own length, a new system at every line, and a metronome mark at the run's speed.

#include "export/performance.h"

#include <QByteArray>
#include <QIODevice>

namespace ruvo {

/// The longest measure, in quarter notes: a longer line goes on in further measures.
inline constexpr int kMaxMeasureQuarters = 64;

/// How long a whole note of the score lasts, in milliseconds, when it plays at the run's speed.
/// Speaker mode: 5 x tempo, what a tone and a pause of length 1 last. MIDI mode: 4 x (tempo +
/// 1), what a half note takes twice there: it waits one sequencer step (tempo + 1 ms) before it
/// sounds and sounds one step more (a whole note one step more again). A quarter note and a
/// pause take longer there than their written share (1.5 and 5 x tempo x length, plus the
/// next note's step).
double wholeNoteMs(const Performance &performance);

enum class Clef { Treble, Bass };

/// The clef of the score: the bass clef when most notes lie below middle C, else the treble.
Clef scoreClef(const Performance &performance);

/// Writes the MusicXML (partwise, version 3.1) of a melody's `performance` to `out`. False
/// when a write fails or the performance is an auto-composition.
bool writeMusicXml(const Performance &performance, QIODevice &out);

/// The same score in a compressed MusicXML file (.mxl): a zip archive whose
/// META-INF/container.xml names the score inside.
bool writeCompressedMusicXml(const Performance &performance, QIODevice &out);

/// The score's text.
QByteArray musicXml(const Performance &performance);

} // namespace ruvo
