#pragma once
// The lyrics of a melody: the syllable of the poem that every entry of the note list sings,
// made when the file that holds them is written, from the poem and the entries' origins, so
// that a long poem is not held a second time as one text per entry.

#include "conversion/conversion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace ruvo {

/// A syllable's place in its word, as scores write it (MusicXML's <syllabic>): notation
/// programs draw a hyphen from a Begin or Middle syllable to the next one.
enum class Syllabic { Single, Begin, Middle, End };

/// What joins a word without a vowel (в, к, с) to the syllable sung after it, as Russian vocal
/// scores print it: the undertie, "в‿ту".
inline constexpr char16_t kTieSpace = u'\u203F';

/// What a note sings: its syllable as it is written, without the stress marks.
struct SungSyllable {
    QString text;
    Syllabic syllabic = Syllabic::Single;
};

class EntryLyrics {
public:
    EntryLyrics() = default;
    /// One lyric per entry, as given.
    EntryLyrics(const QStringList &lyrics) : m_list(lyrics) {}
    /// The syllables of `text` (the poem as converted, lines separated by CR LF) where
    /// `sources` says every entry came from.
    EntryLyrics(QString text, EntrySources sources);

    /// The lyric of entry `index`, empty for a pause, a stray character, an unknown origin or
    /// an index beyond the entries.
    QString at(qsizetype index) const;
    /// The same as UTF-8.
    QByteArray utf8At(qsizetype index) const;
    /// The lyric of entry `index` without its stress marks, and its place in the word (a lyric
    /// given as a text is a word of its own): the word split as Russian hyphenation splits it
    /// (syllable_split.h), one vowel to a syllable, and a word's first syllable joined to the
    /// words without a vowel before it ("в‿ту").
    SungSyllable sungAt(qsizetype index) const;

    /// Whether the entries' origins are known (the lyrics were made from the poem).
    bool knowsOrigins() const { return m_sources != nullptr; }
    /// Whether entry `index` is the pause of a line break of the poem.
    bool endsLine(qsizetype index) const;
    /// The poem's first line that holds a letter, without its stress marks and the spaces
    /// around it; empty when the poem is unknown.
    QString firstLine() const;

private:
    /// The characters of entry `index` in m_text; an empty view when there are none.
    QStringView syllable(qsizetype index) const;
    /// The entry's origin, or nullptr.
    const EntrySource *source(qsizetype index) const;

    QStringList m_list;
    QString m_text;
    std::shared_ptr<const EntrySources> m_sources; ///< shared by the copies of a performance
};

/// The lyric of every entry: the syllable of the poem it came from (apostrophes kept as the
/// poem writes them), empty for a pause, a stray character or an unknown origin.
/// `text` is the poem as converted (lines separated by CR LF).
EntryLyrics entryLyrics(QString text, EntrySources sources);

/// `text` as it is written: without the stress marks (the apostrophe after a vowel and the
/// combining acute accent U+0301).
QString withoutStressMarks(QStringView text);

} // namespace ruvo
