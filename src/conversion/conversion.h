#pragma once
// Text-to-notes conversion: a stressed poem becomes the note list, one entry per vowel and one
// pause entry per line break.

#include "conversion/note_list.h"
#include "notation/vowel_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

namespace ruvo {

/// The 59 characters removed before any vowel is looked at (the space, the consonants, the
/// punctuation and digits); the percent sign stands in it twice.
QString defaultStripSet();

/// Where an entry of the note list came from in the poem (positions in UTF-16 code units).
/// Eight bytes: a long poem keeps one for every entry.
struct EntrySource {
    enum Kind { Unknown, Vowel, LineBreak, Stray };
    Kind kind : 2 = Unknown;
    qsizetype at : 62 = -1; ///< the vowel, the line break's CR, or the first stray character
};
static_assert(sizeof(EntrySource) == 8);
using EntrySources = std::vector<EntrySource>;

/// The characters [begin, end) of `text` that an entry sounds: for a vowel its syllable (the
/// consonants before it in its word, the vowel and its apostrophe, and for the word's last
/// vowel the consonants up to the word's end); otherwise the one character at `at`; an empty
/// range for Unknown.
struct TextRange {
    qsizetype begin = 0;
    qsizetype end = 0;
};
TextRange syllableOf(QStringView text, const EntrySource &source);

/// The entry whose syllable (syllableOf) holds the character at `position` of `text`, or else
/// the character before it, as a caret there stands on it; -1 when neither is in a syllable.
/// `sources` in the order of the text, as convertToNotes gives them.
qsizetype entryAtPosition(QStringView text, const EntrySources &sources, qsizetype position);

/// Where a syllable stands in its word: whether letters of the same word (letters, marks and
/// apostrophes, as syllableOf reads them) come before and after it.
struct SyllablePlace {
    bool wordBefore = false;
    bool wordAfter = false;
};
SyllablePlace syllablePlaceOf(QStringView text, TextRange syllable);

/// `text` in Unicode normal form C with every combining acute accent (U+0301, the stress
/// mark of digital Russian texts) turned into an apostrophe, and for every code unit of the
/// result the position in `text` of the character it came from.
struct NormalisedText {
    QString text;
    std::vector<qsizetype> origin;
};
NormalisedText normaliseMarks(QStringView text);

/// Converts `text` (lines separated by CR LF) to the note list:
///  0. put the text in normal form C, and every U+0301 becomes an apostrophe (normaliseMarks):
///     "ны́не" reads as "ны'не", е + U+0308 as ё;
///  1. lower-case every character (single-character mapping, Ё -> ё);
///  2. remove every character of `stripSet`, then every other character that is not one of
///     the ten vowels, an apostrophe, CR or LF, then every apostrophe that does not directly
///     follow a vowel: punctuation, Latin letters and stray marks make no note and never
///     stand in front of one;
///  3. every CR LF becomes `pauseCode` + CR LF;
///  4. every stressed vowel (vowel + apostrophe) becomes its stressed code + CR LF, rows 0-9;
///  5. every other vowel becomes its unstressed code + CR LF, rows 0-9;
///  6. the result is split at CR LF into its non-empty lines, untrimmed.
/// Each replacement is one left-to-right pass that does not search what it inserted. The
/// result is that of these steps for any table, however odd its codes.
/// With `sources`, it also gets one EntrySource per entry, its position in `text` as given.
/// For tables whose codes later steps
/// match inside, the entries' origins are Unknown.
NoteList convertToNotes(QStringView text, QStringView stripSet, const VowelTable &table,
                        QStringView pauseCode, EntrySources *sources = nullptr);

/// The note list as the command line prints it, made straight from the text: every entry of
/// convertToNotes() in UTF-8 and an LF after it. It fills its tables as it meets characters:
/// one converter for each thread.
class NoteLineConverter {
public:
    NoteLineConverter(QStringView stripSet, const VowelTable &table, QStringView pauseCode);
    ~NoteLineConverter();
    NoteLineConverter(const NoteLineConverter &) = delete;
    NoteLineConverter &operator=(const NoteLineConverter &) = delete;

    /// Whether a text cut right after a CR LF has the lines of its parts, one after the other:
    /// so when every code is one that later steps cannot match inside, and the strip set
    /// holds neither CR nor LF (nor a character beyond the BMP).
    bool convertsInParts() const;

    /// Appends the lines of `text` (lines separated by CR LF) to `out`. Memory running out
    /// throws std::bad_alloc.
    void appendLines(QStringView text, QByteArray &out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace ruvo
