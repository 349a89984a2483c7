#pragma once
// Automatic stress marks: every Russian word of a text that has no mark yet gets an
// apostrophe right after its stressed vowel, the way the conversion reads stress. Nothing
// else of the text changes, character for character.

#include "interfaces/stress_source.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace ruvo {

class StressExceptions;

/// One of the ten small Russian vowels а е ё и о у ы э ю я.
bool isRussianVowel(QChar c);

/// The number of small Russian vowels in `lowerWord`.
int vowelCount(QStringView lowerWord);

/// Whether `lowerWord` is a preposition, conjunction or particle that carries no stress of its
/// own in verse ("и", "на", "подо", "не", "бы", "же"...).
bool isCliticWord(QStringView lowerWord);

/// A replacement of the characters [begin, end) of a text by `text`.
struct TextEdit {
    qsizetype begin = 0;
    qsizetype end = 0;
    QString text;
};

/// Marks stress in texts. A word is a run of Cyrillic letters; hyphens between letters join
/// its parts ("что-то", "сине-зелёный"), each part stressed on its own. For each word, first
/// that wins:
///  1. a word that already carries a mark (an apostrophe after one of its letters, or a
///     combining acute accent) stays as it is;
///  2. the user's exception list, looked up by the lower-cased word;
///  3. a word with ё is stressed on its (first) ё;
///  4. a part after a hyphen that is a particle ("-то", "-либо", "-нибудь", "-ка", "-таки")
///     and a part before one that is "кое"/"кой" or a clitic get no mark;
///  5. the stress source.
/// Words with letters outside the Russian alphabet (Ukrainian і, Serbian ђ...) stay as they
/// are. Capitals keep their case; the mark goes right after the stressed vowel.
class StressMarker {
public:
    /// `exceptions` may be null (no exception list); both must outlive the marker.
    explicit StressMarker(StressSource &source, const StressExceptions *exceptions = nullptr);

    /// `text` with every unmarked word marked.
    QString markText(QStringView text);

    /// Marks the words that overlap [from, to) of `text` (a selection): the range grows to
    /// whole words, and the edit replaces that range by its marked form. An empty range gives
    /// an empty edit at `from`.
    TextEdit markRange(QStringView text, qsizetype from, qsizetype to);

    /// The marked form of one word as the text holds it (letters, hyphens, marks).
    QString markWord(QStringView word);

private:
    QString markPart(QStringView part, bool first, bool last);
    std::optional<QList<int>> stressOf(const QString &lowerPart, bool first, bool last);

    StressSource &m_source;
    const StressExceptions *m_exceptions;
};

/// Cyrillic word boundaries as the marker sees them, for a text position.
struct WordSpan {
    qsizetype begin = 0;
    qsizetype end = 0;
};

/// The words of `text` in order.
QList<WordSpan> findWords(QStringView text);

/// `word` with an apostrophe inserted right after each vowel whose index is in `vowels`.
QString insertMarks(QStringView word, const QList<int> &vowels);

} // namespace ruvo
