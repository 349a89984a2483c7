#pragma once
// Where a Russian word splits into the syllables that its notes sing: one vowel each, the
// consonants between two vowels parted as Russian hyphenation parts them (солн-ца, буд-то,
// мя-теж-ный), from Debian's hyphen-ru patterns through libhyphen.

#include <QStringView>
#include <vector>

namespace ruvo {

/// The hyphenation patterns the splits read; a missing file leaves the rule of thumb below.
inline constexpr const char *kRussianHyphenationPatterns = "/usr/share/hyphen/hyph_ru_RU.dic";

/// For every vowel of `letters` (a word's letters in lower case, without stress marks) but the
/// last, the index of the letter that begins the next syllable. Between two vowels the patterns
/// choose; where they allow no break there, й, ь and ъ stay with the syllable before, a
/// cluster that starts with р, л, м, н or a doubled consonant parts after its first letter, and
/// any other cluster begins the next syllable.
std::vector<int> syllableBreaks(QStringView letters);

} // namespace ruvo
