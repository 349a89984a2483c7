#pragma once
// The words of one verse line as scansion reads them: where each word's syllables stand in the
// line, and how sure its stress is.

#include <QList>
#include <QString>
#include <QStringView>

namespace ruvo {

class StressMarker;
class StressExceptions;

namespace verse {

/// How sure the stress of a word is.
enum class StressKind {
    Certain,      ///< the poet's mark, the exception list, ё, or the stress source
    Monosyllable, ///< one syllable of its own: stressed or not, as the metre wants
    Unstressed,   ///< a clitic, or a word without a vowel
    Ambiguous,    ///< several readings (a homograph, е for ё, a word no source knows)
};

/// One word of a line.
struct VerseWord {
    qsizetype begin = 0; ///< character span in the line
    qsizetype end = 0;
    int firstSyllable = 0; ///< index of the word's first vowel within the line
    int syllables = 0;     ///< its vowels
    StressKind kind = StressKind::Unstressed;
    /// Certain: the stressed vowels (indices within the word). Ambiguous: the readings, one
    /// stressed vowel each, the stress source's own first when it has one.
    QList<int> stresses;
    bool marked = false; ///< the line carries the word's marks already
    /// Certain by the stress source alone (no mark, no exception, no ё): the metre may move it
    bool probable = false;
    bool endsInTwoVowels = false; ///< "-ое", "-ою", "-ая": an ending whose last vowel is weak
};

/// Reads the words of verse: the poem's marks first, then the exception list, the known
/// homographs, ё, and the stress marker's automatic stress.
class WordReader {
public:
    /// `marker` and `exceptions` (may be null) must outlive the reader.
    WordReader(StressMarker &marker, const StressExceptions *exceptions);

    /// The words of `line` in order.
    QList<VerseWord> read(QStringView line) const;

private:
    VerseWord readWord(QStringView word) const;

    StressMarker &m_marker;
    const StressExceptions *m_exceptions;
};

/// The vowels of `text` (the ten small Russian vowels after lower-casing) with, for each, whether
/// the text marks it (an apostrophe or U+0301 right after it).
struct VowelMarks {
    int count = 0;
    QList<int> marked;
};
VowelMarks vowelMarks(QStringView text);

/// The readings of a homograph, or of a word whose ё is often written as е ("села": сёла or
/// села'), as stressed-vowel indices; empty for other words. `lowerWord` is bare and small.
QList<int> homographReadings(QStringView lowerWord);

} // namespace verse
} // namespace ruvo
