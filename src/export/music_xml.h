#pragma once
// The score of a recorded melody as MusicXML, written from the score model (score_model.h):
// one part on one staff, a measure for every system with a new system at every poem line, the
// time signature hidden (the melody keeps no metre; each measure is as long as its line), a
// barline at each line's end and the final barline at the end, the syllables as lyrics, and a
// whole-number metronome mark at the run's speed.

#include "export/performance.h"
#include "export/score_model.h"

#include <QByteArray>
#include <QIODevice>

namespace ruvo {

/// Writes the MusicXML (partwise, version 3.1) of a melody's `performance` to `out`. False
/// when a write fails or the performance is an auto-composition.
bool writeMusicXml(const Performance &performance, QIODevice &out);

/// The same score in a compressed MusicXML file (.mxl): a zip archive whose
/// META-INF/container.xml names the score inside.
bool writeCompressedMusicXml(const Performance &performance, QIODevice &out);

/// The score's text.
QByteArray musicXml(const Performance &performance);

} // namespace ruvo
