#pragma once
// Clausulae and rhymes: the end of a line from its last stressed vowel, compared by sound.

#include <QList>
#include <QString>
#include <QStringView>

namespace ruvo::verse {

enum class Clausula { Masculine, Feminine, Dactylic, Hyperdactylic };

/// "masculine", "feminine", "dactylic", "hyperdactylic".
QString clausulaId(Clausula clausula);
/// "мужская", "женская", "дактилическая", "гипердактилическая".
QString clausulaName(Clausula clausula);
/// The clausula of a line with `after` syllables after its last stress.
Clausula clausulaOf(int after);

/// How a line's end sounds from its last stressed vowel.
struct RhymeSound {
    QChar vowel;   ///< the stressed vowel's sound (а о у э и), null for a line with no stress
    QString exact; ///< what must sound alike in an exact rhyme
    QString consonant;      ///< the first consonant after the stressed vowel (voiceless, hard)
    bool open = false;      ///< nothing follows the stressed vowel
    bool masculine = false; ///< no vowel follows the stressed vowel
    bool yo = false;        ///< the stressed vowel is written ё (in older verse read as е)
};

/// The sound of the line `letters` (its small Russian letters only, ё as ё) from the vowel
/// `stressedVowel` (an index among its vowels) on: ё and о alike, а and я, у and ю, э and е,
/// и and ы; unstressed vowels reduced (а о → а; е и я э ы → и); the last consonant devoiced;
/// doubled consonants once; тс, тьс and ц alike; an open masculine end keeps the consonant
/// (or й) before its vowel.
RhymeSound rhymeSound(QStringView letters, int stressedVowel);

/// Exact: the ends sound the same. Inexact (exact ones too): the same stressed vowel, both ends
/// masculine or both not, and the same consonant after the vowel (or both open), whatever
/// follows it ("пла́чу / охва́ченный"); ё also rhymes inexactly with е, as the older verse reads
/// it ("раскалённой / вселенной").
bool rhymesExactly(const RhymeSound &a, const RhymeSound &b);
bool rhymesInexactly(const RhymeSound &a, const RhymeSound &b);

/// The rhyme scheme as letters, one per line: a line takes the letter of the first earlier
/// line it rhymes with exactly, else of an earlier line still without a partner it rhymes with
/// inexactly, else the next new letter.
QString rhymeScheme(const QList<RhymeSound> &lines);

} // namespace ruvo::verse
