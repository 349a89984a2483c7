#pragma once
// The metre of a stanza from the stresses of its lines: the five classic syllabo-tonic metres
// with their licences, the dolnik, or none.

#include <QList>
#include <QString>
#include <optional>

namespace ruvo::verse {

enum class Metre { Iamb, Trochee, Dactyl, Amphibrach, Anapest, Dolnik, Unknown };

/// "iamb", "trochee", ... "unknown".
QString metreId(Metre metre);
/// "ямб", "хорей", ... "не определён".
QString metreName(Metre metre);

/// A stress that only the stress source gives: the metre may move it within its word.
struct ProbableStress {
    int syllable = 0; ///< the source's stress
    int first = 0;    ///< the word's first and last syllables
    int last = 0;
    bool weakLastVowel = false; ///< the word's last vowel is rarely stressed ("-ое", "-ою")
};

/// What the metre reads from one line's words.
struct LineStressing {
    int syllables = 0;
    QList<int> certain; ///< stressed syllables of words of several syllables (and marked ones)
    QList<int> monosyllables;       ///< syllables of words of one syllable, stressed or not
    QList<int> markedMonosyllables; ///< words of one syllable the poem marks: always stressed
    QList<QList<int>> ambiguous;    ///< per word of several readings: the syllables it may stress
    QList<ProbableStress> probable; ///< stresses of the stress source alone
};

/// The metre found and how each line realises it.
struct MetreReading {
    Metre metre = Metre::Unknown;
    /// per line: the stresses it carries in this metre (ascending syllable indices)
    QList<QList<int>> stresses;
    /// per line: its feet (classic metres) or ictuses (dolnik); 0 when unknown
    QList<int> feet;
    /// per line and ambiguous word: the reading chosen (an index into its syllables)
    QList<QList<int>> choices;
    /// per line and probable stress: the syllable it stands on in this metre
    QList<QList<int>> probable;
};

/// The metre of a stanza's lines. A classic metre wins when the stresses of words of several
/// syllables fall on its strong places, but for a few slips; a strong place may go unstressed
/// (a pyrrhic), a monosyllable may be stressed off the metre (a spondee, a hypermetric stress).
/// Else a dolnik when the lines' stresses are one or two syllables apart, else Unknown. In a
/// classic metre a probable stress on a weak place moves to a strong place of its word.
MetreReading readMetre(const QList<LineStressing> &lines);

/// The feet of a line of the classic `metre` whose last stress on a strong place is `syllable`.
int feetUpTo(Metre metre, int syllable);

/// Whether `syllable` is a strong place of the classic `metre`.
bool isStrongPlace(Metre metre, int syllable);

} // namespace ruvo::verse
