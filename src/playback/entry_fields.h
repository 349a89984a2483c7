#pragma once
// How the melody run reads an entry of the note list: by character position, each field on
// its own, so that an entry it does not fully understand still yields what it can.

#include "notation/note_code.h"

#include <QStringView>
#include <optional>

namespace ruvo {

struct EntryFields {
    std::optional<double> lengthFactor; ///< from character 1: '1', '2', '4'
    QChar letter;                       ///< character 2 (null when there is none)
    std::optional<int> distance;        ///< n of a letter C D E F G A B
    std::optional<int> semitone;        ///< k of that letter
    bool isPause = false;               ///< character 2 is 'P'
    /// The sharp: true for exactly four characters with '#' third, false for three or fewer,
    /// nullopt (keep the previous value) otherwise.
    std::optional<bool> sharp;
    std::optional<int> octave; ///< the last character, when it is a digit
};

inline EntryFields readEntry(QStringView entry) {
    EntryFields f;
    if (!entry.isEmpty())
        f.lengthFactor = lengthFactor(entry[0]);
    if (entry.size() >= 2) {
        f.letter = entry[1];
        f.distance = distanceValue(f.letter);
        f.semitone = semitoneIndex(f.letter);
        f.isPause = f.letter == u'P';
    }
    if (entry.size() == 4 && entry[2] == u'#')
        f.sharp = true;
    else if (entry.size() <= 3)
        f.sharp = false;
    if (!entry.isEmpty() && entry.back().isDigit() && entry.back().unicode() < 0x80)
        f.octave = entry.back().unicode() - u'0';
    return f;
}

} // namespace ruvo
