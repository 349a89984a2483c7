#pragma once
// The letters each note of a sung word sings. A singer holds the vowel of a syllable to its
// note's end and moves the consonants after it onto the next note, before that note's vowel;
// only a word's last syllable keeps the consonants that end the word.

#include <QString>
#include <vector>

namespace ruvo {

/// One syllable of the poem as its note sings it, one vowel among its letters.
struct WrittenSyllable {
    QString text;         ///< as written: capitals, undertie, marks are allowed
    bool endsWord = true; ///< the last syllable of its word
};

/// The sung letters of each syllable, in small letters without anything but letters: the
/// consonants after the vowel of a syllable that does not end its word moved to the next one
/// (й, which closes its vowel as a glide, stays with it).
std::vector<QString> sungLetters(const std::vector<WrittenSyllable> &syllables);

/// Whether `letter` (a small letter) is a Russian vowel.
bool isSungVowel(QChar letter);

} // namespace ruvo
