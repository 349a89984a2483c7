#pragma once
// The note calculator: from a chosen note name, octave and length to the note code, its
// frequency text and MIDI note number, and the playing of that note on the speaker or on a
// sequencer. The settings window shows the lists and the results; the logic lives here.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace ruvo {

class Out;
class SoundServices;

/// The twelve note names, "До" to "Си"; the index is the semitone index (C = 0).
const QStringList &calculatorNoteNames();
/// The Latin names of the same notes, "C" to "B", with "#" for a sharp.
const QStringList &calculatorLatinNames();
/// The eight octave names, "большая" to "шестая"; the octave digit is index + 1.
const QStringList &calculatorOctaveNames();
/// The three lengths, "целая нота", "1/2 ноты", "1/4 ноты" (digits 1, 2, 4).
const QStringList &calculatorLengthNames();

/// The selected index of each list; -1 while a list has no selection.
struct NoteSelection {
    int note = -1;   ///< 0 to 11
    int octave = -1; ///< 0 to 7
    int length = -1; ///< 0 to 2
};

/// What one recomputation shows. A result that cannot be computed from the selection is
/// nullopt: the window then leaves that output as it was.
struct NoteReadout {
    QString code;                         ///< the note code, "2C3"; partial while a list is unset
    std::optional<QString> frequencyText; ///< formatted with the given decimal separator
    std::optional<int> midiNumber;        ///< 36 to 131 over the calculator's range
    std::optional<double> lengthFactor;   ///< 1, 0.5 or 0.25
};

/// The code built from the selection (Latin name, octave digit appended, length digit in
/// front), then read back as a code for its frequency; the MIDI number comes from the two
/// list indices.
NoteReadout recomputeNote(const NoteSelection &selection, QChar decimalSeparator);

/// The MIDI number as the calculator shows it in hexadecimal: upper case, "24" to "83".
QString midiHexText(int midiNumber);

/// The pattern that plays one note on channel 0 with program 0: the track line
/// "0001:" + hex + "......" and an empty line, each ended by CR LF.
QString oneNotePattern(const QString &midiHex);

/// The frequency text read back as a number in `locale` and rounded to whole hertz (halves
/// to even); nullopt for text that is no number there. Group separators are not accepted, so
/// that a text written with another decimal separator is never read as a far higher tone.
std::optional<int> speakerHzFromText(const QString &frequencyText, const QLocale &locale);

/// The speaker duration of a length factor: factor × 500 ms, rounded (500, 250, 125).
int speakerDurationMs(double lengthFactor);

/// What "Проиграть ноту" plays, as the window shows it at the click.
struct NotePlayRequest {
    bool onSpeaker = true;   ///< "играть Beep"; otherwise "играть Midi"
    QString frequencyText;   ///< as shown
    double lengthFactor = 1; ///< of the last recomputation
    QString midiHex;         ///< as shown
};

/// Plays the shown note. On the speaker: the shown frequency in whole hertz for the length's
/// duration, returning when the tone has ended (nothing sounds when the text is no number).
/// On MIDI: the one-note pattern with the section list "0" loaded into `sequencer` and
/// played; the length is not used, and `sequencer` may be destroyed while it plays (its
/// playback then returns at once). A null `sequencer` plays nothing.
void playSelectedNote(const NotePlayRequest &request, const QLocale &locale,
                      SoundServices &services, Out *sequencer);

} // namespace ruvo
