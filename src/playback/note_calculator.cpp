#include "playback/note_calculator.h"

#include "interfaces/sound_services.h"
#include "notation/note_code.h"
#include "notation/rounding.h"
#include "sequencer/out.h"

namespace ruvo {

namespace {

constexpr int kLowestMidiNumber = 36; // C of the octave "большая"
constexpr int kSemitonesPerOctave = 12;
constexpr double kWholeNoteMs = 500.0;

const QString kLengthDigits = QStringLiteral("124");

bool inRange(int index, const QStringList &list) {
    return index >= 0 && index < list.size();
}

} // namespace

const QStringList &calculatorNoteNames() {
    static const QStringList names{
        QStringLiteral("До"),      QStringLiteral("До-диез"), QStringLiteral("Ре"),
        QStringLiteral("Ре-диез"), QStringLiteral("Ми"),      QStringLiteral("Фа"),
        QStringLiteral("Фа-диез"), QStringLiteral("Соль"),    QStringLiteral("Соль-диез"),
        QStringLiteral("Ля"),      QStringLiteral("Ля-диез"), QStringLiteral("Си")};
    return names;
}

const QStringList &calculatorLatinNames() {
    static const QStringList names{QStringLiteral("C"),  QStringLiteral("C#"), QStringLiteral("D"),
                                   QStringLiteral("D#"), QStringLiteral("E"),  QStringLiteral("F"),
                                   QStringLiteral("F#"), QStringLiteral("G"),  QStringLiteral("G#"),
                                   QStringLiteral("A"),  QStringLiteral("A#"), QStringLiteral("B")};
    return names;
}

const QStringList &calculatorOctaveNames() {
    static const QStringList names{QStringLiteral("большая"), QStringLiteral("малая"),
                                   QStringLiteral("первая"),  QStringLiteral("вторая"),
                                   QStringLiteral("третья"),  QStringLiteral("четвертая"),
                                   QStringLiteral("пятая"),   QStringLiteral("шестая")};
    return names;
}

const QStringList &calculatorLengthNames() {
    static const QStringList names{QStringLiteral("целая нота"), QStringLiteral("1/2 ноты"),
                                   QStringLiteral("1/4 ноты")};
    return names;
}

NoteReadout recomputeNote(const NoteSelection &selection, QChar decimalSeparator) {
    NoteReadout readout;
    // The code is put together the way the window composes it in its text box: the letter,
    // then the octave digit, then the length digit in front; a list without a selection adds
    // nothing.
    if (inRange(selection.note, calculatorLatinNames()))
        readout.code = calculatorLatinNames().at(selection.note);
    if (inRange(selection.octave, calculatorOctaveNames()))
        readout.code += QString::number(selection.octave + 1);
    if (inRange(selection.length, calculatorLengthNames())) {
        const QChar digit = kLengthDigits.at(selection.length);
        readout.code.prepend(digit);
        readout.lengthFactor = lengthFactor(digit);
    }

    // The frequency comes from the code as any reader of codes sees it; a partial code (while
    // the window sets its lists up) has none.
    const NoteCodeParts parts = parseNoteCode(readout.code);
    if (parts.kind == NoteKind::Note)
        readout.frequencyText = formatFrequency(
            noteFrequency(parts.letter, parts.sharp, parts.octave), decimalSeparator);

    if (inRange(selection.note, calculatorNoteNames()) &&
        inRange(selection.octave, calculatorOctaveNames()))
        readout.midiNumber =
            selection.note + kLowestMidiNumber + kSemitonesPerOctave * selection.octave;
    return readout;
}

QString midiHexText(int midiNumber) {
    return upperHex(midiNumber);
}

QString oneNotePattern(const QString &midiHex) {
    // Channel 0, program 0, note-off mode 1; the note in the first cell, three empty cells,
    // and an empty line to end the pattern.
    return QStringLiteral("0001:") + midiHex + QStringLiteral("......\r\n\r\n");
}

std::optional<int> speakerHzFromText(const QString &frequencyText, const QLocale &locale) {
    QLocale reading = locale;
    reading.setNumberOptions(reading.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double hz = reading.toDouble(frequencyText, &ok);
    if (!ok || hz < 0 || hz > 1e9)
        return std::nullopt;
    return static_cast<int>(roundToInt(hz));
}

int speakerDurationMs(double lengthFactor) {
    return static_cast<int>(roundToInt(lengthFactor * kWholeNoteMs));
}

void playSelectedNote(const NotePlayRequest &request, const QLocale &locale,
                      SoundServices &services, Out *sequencer) {
    if (request.onSpeaker) {
        const std::optional<int> hz = speakerHzFromText(request.frequencyText, locale);
        if (hz)
            services.tone(*hz, speakerDurationMs(request.lengthFactor));
        return;
    }
    if (!sequencer)
        return;
    sequencer->XO_Load(QStringLiteral("0"), oneNotePattern(request.midiHex));
    // Nothing may touch the sequencer after this: a window event inside the playback may
    // have destroyed it.
    sequencer->XO_Play();
}

} // namespace ruvo
