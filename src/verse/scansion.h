#pragma once
// Scansion of a poem: for each line its syllables, stresses, pattern and clausula; for each
// stanza (lines between blank lines) its metre, feet and rhyme scheme. One call, text in,
// stanzas out, for the command line and the windows alike.

#include "conversion/stress_marks.h"
#include "interfaces/stress_source.h"
#include "verse/metre.h"
#include "verse/rhyme.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace ruvo {

class StressExceptions;

namespace verse {

struct VerseLine {
    QString text;        ///< the line as written
    int line = 0;        ///< its index among the lines of the text read, from 0
    int syllables = 0;   ///< its vowels
    QList<int> stresses; ///< stressed vowels, 0-based within the line, ascending
    QString pattern;     ///< one character a syllable: '+' stressed, '-' not
    Clausula clausula = Clausula::Masculine;
    QChar rhyme;  ///< the line's letter in its stanza's scheme
    int feet = 0; ///< feet (classic metres) or ictuses (dolnik); 0 when unknown
};

struct Stanza {
    Metre metre = Metre::Unknown;
    std::optional<int> feet; ///< nullopt where lines differ ("разностопный") or unknown
    QString rhyme;           ///< "abab": one letter a line
    QList<VerseLine> lines;
};

/// Reads verse with the stresses the melody would use: the poem's own marks (an apostrophe or
/// U+0301 after the vowel), for other words the exception list, ё, the stress source, and
/// where a word has two readings (a homograph, е written for ё, a word the source does not
/// know) the reading that keeps the stanza's metre.
class VerseReader {
public:
    /// `source` and `exceptions` (may be null) must outlive the reader.
    explicit VerseReader(StressSource &source, const StressExceptions *exceptions = nullptr);

    /// The stanzas of `text` (any line breaks). Lines without a vowel belong to no stanza.
    QList<Stanza> read(QStringView text);

    /// `text` with every unmarked word marked as StressMarker marks it, except that a word of
    /// two readings gets the one the stanza's metre keeps (when the stanza has a metre).
    QString markText(QStringView text);

    /// The same for the words that overlap [from, to) of `text` (a selection), as
    /// StressMarker::markRange: the range grows to whole words, the metre is read from the
    /// whole of their stanzas.
    TextEdit markRange(QStringView text, qsizetype from, qsizetype to);

private:
    struct Impl;
    StressSource &m_source;
    const StressExceptions *m_exceptions;
};

/// Where the text after `from` may be cut without cutting a stanza: just after the first blank
/// line that starts at or after `from`, or the end of `text`. The stanzas of the parts are those
/// of the whole, so a long poem can be read part by part in little memory.
qsizetype nextStanzaBreak(QStringView text, qsizetype from);

/// `line` with its marks replaced by U+0301 on the vowels `stresses` (0-based among the line's
/// vowels).
QString accentedLine(QStringView line, const QList<int> &stresses);

/// "ямб, 4 стопы; рифма abab" / "амфибрахий, разностопный; рифма abab".
QString stanzaSummary(const Stanza &stanza);
/// The metre and feet of stanzaSummary alone: "ямб, 4 стопы", "дольник, 3 икта".
QString stanzaMetre(const Stanza &stanza);

} // namespace verse
} // namespace ruvo
