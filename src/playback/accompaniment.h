#pragma once
// The accompaniment a melody run composes as pattern text: the melody cells (gathered in the
// main window's accompaniment text), a bass line derived from them, and three drum lines.

#include "playback/compressed_bytes.h"
#include "playback/playback_state.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

namespace ruvo {

/// The finished pattern text of a run, as Text5 receives it, kept as its parts: the melody and
/// bass cells (compressed), and the number of drum steps, from which the drum lines follow. The
/// whole text, several times as long as the poem, is made only when it is asked for, or written
/// out in pieces.
class AccompanimentText {
public:
    /// No text: Text5 as a run empties it.
    AccompanimentText() = default;
    /// The text of a run that gathered `melody` and `bass` (cells as UTF-8) and ran the drum
    /// step `drumSteps` times.
    AccompanimentText(CompressedBytes melody, CompressedBytes bass, qsizetype drumSteps);

    bool isEmpty() const { return !m_assembled; }
    /// Whether every character is ASCII, as those of every run are: its UTF-8 is then also
    /// Latin-1, one byte a character.
    bool isAscii() const { return m_ascii; }
    /// Length of the UTF-8 text, bytes.
    qsizetype utf8Size() const;
    /// Calls `piece` with consecutive pieces of the text in UTF-8, in order; each piece is
    /// valid during its call.
    void forEachPiece(const std::function<void(QByteArrayView)> &piece) const;
    QByteArray toUtf8() const;
    QString toString() const;

private:
    bool m_assembled = false;
    bool m_ascii = true;
    CompressedBytes m_melody;
    CompressedBytes m_bass;
    qsizetype m_drumSteps = 0;
    /// The melody cells' length in characters (UTF-16 code units), to which the drum lines
    /// are cut.
    qsizetype m_melodyLength = 0;
};

/// A pause, in either mode: three empty cells on the melody and the bass.
void pauseCellsStep(CompressedBytes &melody, PlaybackState &state);

/// The bass note nearest to m / 2 (halves to even), then an empty cell. m: MIDI note number.
void bassCellStep(int midiNote, PlaybackState &state);

/// A whole note: one more empty cell on the note and on the bass.
void wholeNoteStep(PlaybackState &state);

/// The note's cells and an empty cell onto the melody.
void melodyCellsStep(CompressedBytes &melody, const PlaybackState &state);

/// One bar of bass drum, snare and hi-hat strings.
void drumStep(PlaybackState &state);

/// End of a run: the finished pattern text of melody, bass and drums (drum lines cut to the
/// melody's length), every line ending in CR LF.
AccompanimentText assembleTracks(const CompressedBytes &melody, const PlaybackState &state);

} // namespace ruvo
