/*
 * Turns short note codes into pitches. parseNoteCode checks a text and splits it, and the
 * arithmetic after it takes letter, sharp and octave on to hertz or a MIDI number. Both routes
 * start from semitoneIndex, so a letter's place in the octave is set in one switch. No state is
 * kept between calls.
 */
#include "notation/note_code.h"

#include "notation/rounding.h"

#include <cmath>

namespace ruvo {

namespace {

bool isLengthDigit(QChar c) {
    return c == u'1' || c == u'2' || c == u'4';
}
bool isOctaveDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<int> semitoneIndex(QChar letter) {
    switch (letter.unicode()) {
    case 'C':
        return 0;
    case 'D':
        return 2;
    case 'E':
        return 4;
    case 'F':
        return 5;
    case 'G':
        return 7;
    case 'A':
        return 9;
    case 'B':
        return 11;
    default:
        return std::nullopt;
    }
}

std::optional<int> distanceValue(QChar letter) {
    const auto k = semitoneIndex(letter);
    if (!k)
        return std::nullopt;
    return 21 - *k;
}

NoteCodeParts parseNoteCode(QStringView text) {
    NoteCodeParts parts;
    if (text.size() < 2 || !isLengthDigit(text[0]))
        return parts;
    if (text.size() == 2 && text[1] == u'P') {
        parts.kind = NoteKind::Pause;
        parts.lengthDigit = text[0];
        return parts;
    }
    // Four characters pass only with '#' in third place: "1CC4" leaves this false and fails the
    // size test, while "1C#" fails because its last character is no digit.
    const bool sharp = text.size() == 4 && text[2] == u'#';
    if ((text.size() != 3 && !sharp) || !semitoneIndex(text[1]) || !isOctaveDigit(text.back()))
        return parts;
    parts.kind = NoteKind::Note;
    parts.lengthDigit = text[0];
    parts.letter = text[1];
    parts.sharp = sharp;
    parts.octave = text.back().unicode() - u'0';
    return parts;
}

std::optional<double> lengthFactor(QChar digit) {
    switch (digit.unicode()) {
    case '1':
        return 1.0;
    case '2':
        return 0.5;
    case '4':
        return 0.25;
    default:
        return std::nullopt;
    }
}

double noteFrequency(QChar letter, bool sharp, int octave) {
    const int n = distanceValue(letter).value_or(0);
    const int s = sharp ? -1 : 0;
    return distanceFrequency(n + s, octave);
}

// For A in octave 3 the distance is 21 - 9 = 12, so the exponent is (3 - 2) - 12 / 12.0 = 0 and
// the result 440.
double distanceFrequency(int distance, int octave) {
    return 440.0 * std::pow(2.0, (octave - 2) - distance / 12.0);
}

int midiNoteNumber(QChar letter, bool sharp, int octave) {
    const int k = semitoneIndex(letter).value_or(0) + (sharp ? 1 : 0);
    return k + 12 * (octave - 1) + 36;
}

QString formatFrequency(double hz, QChar decimalSeparator) {
    const long long thousandths = roundToInt(hz * 1000.0);
    const long long whole = thousandths / 1000;
    long long fraction = thousandths % 1000;
    QString text = QString::number(whole);
    if (fraction == 0)
        return text;
    // Padding keeps the place value: 50 thousandths become "050", then "05".
    QString digits = QString::number(fraction).rightJustified(3, u'0');
    while (digits.endsWith(u'0'))
        digits.chop(1);
    return text + decimalSeparator + digits;
}

// The two roundings can differ from one: 441.4996 becomes 441.5 and then 442, not 441.
int speakerFrequency(double hz) {
    return static_cast<int>(roundToInt(roundHalfEven(hz, 3)));
}

QString upperHex(long long value) {
    return QString::number(value, 16).toUpper();
}

} // namespace ruvo
