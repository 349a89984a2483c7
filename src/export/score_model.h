#pragma once
// The melody as a score: the one notation model that the MusicXML, the MIDI file's beats and
// its lyrics are made from. A system per poem line (a line too long goes on in a continuation
// system), each note with its written length, pitch, accent and the syllable it sings; a
// stanza break's rest ends the system of the line before it. Read system by system, so that a
// long poem is never held whole.

#include "export/entry_lyrics.h"
#include "export/performance.h"
#include "export/written_melody.h"

#include <optional>
#include <vector>

namespace ruvo {

/// The longest system, in quarter notes: a longer line goes on in further systems.
inline constexpr int kMaxSystemQuarters = 64;

/// One note or rest of the score and what it sings.
struct ScoreNote {
    WrittenNote written;
    SungSyllable syllable; ///< empty for a rest and for a note that sings no syllable
};

/// One system of the score: the notes of a poem line, or of a part of a long one.
struct ScoreSystem {
    std::vector<ScoreNote> notes;
    int quarters = 0;          ///< the written length of its notes
    bool continuation = false; ///< it goes on with the poem line of the system before
    bool endsLine = false;     ///< its poem line ends with it: a barline after it
    bool last = false;         ///< the score's last system: the final barline after it
};

/// The time signature of a system whose bar holds `quarters` quarter notes (0 reads as 4): in
/// half notes when they fill it, else in quarters, so that a bar is its line with no other
/// barline inside and the denominator is one every notation program reads.
struct TimeSignature {
    int beats = 4;
    int beatType = 4; ///< 2 half notes, 4 quarters
};
TimeSignature timeSignature(int quarters);

/// The metronome mark: `perMinute` beats of `beatQuarters` quarter notes (4 whole, 2 half, 1
/// quarter) a minute, a whole number within 1 % of the run's speed; `quartersPerMinute` is
/// the speed itself.
struct MetronomeMark {
    int beatQuarters = 4;
    int perMinute = 0;
    double quartersPerMinute = 0;
};

/// How long a whole note of the score lasts, in milliseconds, when it plays at the run's speed.
/// Speaker mode: 5 x tempo, what a tone and a pause of length 1 last. MIDI mode: 4 x (tempo +
/// 1), what a half note takes twice there: it waits one sequencer step (tempo + 1 ms) before it
/// sounds and sounds one step more (a whole note one step more again). A quarter note and a
/// pause take longer there than their written share (1.5 and 5 x tempo x length, plus the
/// next note's step). 0 for an auto-composition.
double wholeNoteMs(const Performance &performance);

/// The metronome mark of the score; nullopt for an auto-composition.
std::optional<MetronomeMark> metronomeMark(const Performance &performance);

enum class Clef { Treble, Bass };

/// The clef of the score: the bass clef when most notes lie below middle C, else the treble.
Clef scoreClef(const Performance &performance);

/// Reads the systems of a melody's score one by one. An auto-composition has none.
class ScoreReader {
public:
    explicit ScoreReader(const Performance &performance);

    /// The next system; nullopt after the last.
    std::optional<ScoreSystem> next();

private:
    /// The next system as the lines and the longest system cut the notes, before a stanza
    /// break's rest joins the system before it.
    std::optional<ScoreSystem> nextCut();
    bool endsLine(const WrittenNote &note) const;

    const Performance &m_performance;
    WrittenMelodyReader m_notes;
    std::optional<ScoreSystem> m_pending; ///< read, and not given yet
    bool m_started = false;
    bool m_lineEnded = true; ///< the system cut last ended its poem line
};

/// A whole score, as the score window and the printed page show it: everything the engraving
/// needs, with no tie to the recorded performance it was read from.
struct Score {
    QString title; ///< the poem's first line with a letter, without its stress marks
    Clef clef = Clef::Treble;
    std::optional<MetronomeMark> metronome;
    std::vector<ScoreSystem> systems;
};

/// The score of a melody's performance; no systems for an auto-composition.
Score readScore(const Performance &performance);

} // namespace ruvo
