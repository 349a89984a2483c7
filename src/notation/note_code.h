#pragma once
// Note codes ("1E3", "2C#4", "1P") and the arithmetic from a code to a pitch.

#include <QString>
#include <QStringView>
#include <optional>

namespace ruvo {

enum class NoteKind { Note, Pause, NotACode };

/// A note code read into its parts. Only the fields of its kind are meaningful.
struct NoteCodeParts {
    NoteKind kind = NoteKind::NotACode;
    QChar lengthDigit;  ///< '1', '2' or '4'
    QChar letter;       ///< 'C' 'D' 'E' 'F' 'G' 'A' 'B' (notes only)
    bool sharp = false; ///< '#' as the third of exactly four characters
    int octave = 0;     ///< octave digit 0 to 9 (notes only)
};

/// Reads a code. A note is length digit, letter, optional '#', octave digit (3 or 4 characters);
/// a pause is length digit and 'P'. Anything else is NotACode. Comparisons are case-sensitive.
NoteCodeParts parseNoteCode(QStringView text);

/// Length factor of a length digit: 1, 0.5, 0.25 for '1', '2', '4'; nullopt for anything else.
std::optional<double> lengthFactor(QChar digit);

/// Semitone index k within the octave (C = 0 ... B = 11) of a note letter, without the sharp.
std::optional<int> semitoneIndex(QChar letter);

/// Distance value n = 21 - k of a note letter (C 21 ... B 10), without the sharp.
std::optional<int> distanceValue(QChar letter);

/// Frequency in hertz of a note: 440 * 2^((octave - 2) - (n + s) / 12), s = -1 for a sharp.
/// `letter` must be one of C D E F G A B; octave digit 0 to 9.
double noteFrequency(QChar letter, bool sharp, int octave);

/// The same frequency from the sum `distance` = n + s and the octave digit, as the melody
/// keeps them from one entry to the next.
double distanceFrequency(int distance, int octave);

/// MIDI note number k + 12 * (octave - 1) + 36 (may exceed 127 for the highest notes).
int midiNoteNumber(QChar letter, bool sharp, int octave);

/// Frequency rounded to three decimals (half to even), without trailing zeros, with the given
/// decimal separator: "440", "587.33", "261.626".
QString formatFrequency(double hz, QChar decimalSeparator = u'.');

/// Whole hertz for the speaker: the frequency rounded to three decimals, then to an integer.
int speakerFrequency(double hz);

/// A number in upper-case hexadecimal without prefix or leading zeros ("3C", "80").
QString upperHex(long long value);

} // namespace ruvo
