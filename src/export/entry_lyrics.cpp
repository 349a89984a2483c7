/*
 * Turns an entry's number into the text sung on it, either from a ready list or by cutting the
 * syllable out of the poem where the entry's origin points. Once origins are set, the list is not
 * read. A lookup goes from index to origin to a range of the poem, and one that leads nowhere ends
 * in empty text. The lyric for a score takes a longer path: it finds the whole word around the
 * vowel, splits it by hyphenation and strips the stress marks.
 */
#include "export/entry_lyrics.h"

#include "conversion/stress_marks.h"
#include "export/syllable_split.h"
#include "notation/vowel_table.h"

#include <vector>

namespace ruvo {

// The pointer is set even for an empty list, so such an object still counts as knowing its
// origins.
EntryLyrics::EntryLyrics(QString text, EntrySources sources)
    : m_text(std::move(text)), m_sources(std::make_shared<const EntrySources>(std::move(sources))) {
}

const EntrySource *EntryLyrics::source(qsizetype index) const {
    if (!m_sources || index < 0 || index >= static_cast<qsizetype>(m_sources->size()))
        return nullptr;
    return &(*m_sources)[static_cast<std::size_t>(index)];
}

QStringView EntryLyrics::syllable(qsizetype index) const {
    const EntrySource *origin = source(index);
    // Only a vowel entry has letters to sing. The view returned below points into m_text and holds
    // while that string is unchanged.
    if (!origin || origin->kind != EntrySource::Vowel)
        return {};
    const TextRange range = syllableOf(m_text, *origin);
    return QStringView(m_text).mid(range.begin, range.end - range.begin);
}

QString EntryLyrics::at(qsizetype index) const {
    if (m_sources)
        return syllable(index).toString();
    return index >= 0 && index < m_list.size() ? m_list.at(index) : QString();
}

QByteArray EntryLyrics::utf8At(qsizetype index) const {
    if (m_sources)
        return syllable(index).toUtf8();
    return at(index).toUtf8();
}

namespace {

bool isWordCharacter(QChar c) {
    return c.isLetter() || c.isMark() || c == u'\'';
}

/// The word of `text` around position `at`: its letters, marks and apostrophes.
TextRange wordAround(QStringView text, qsizetype at) {
    TextRange word{at, at};
    while (word.begin > 0 && isWordCharacter(text[word.begin - 1]))
        --word.begin;
    while (word.end < text.size() && isWordCharacter(text[word.end]))
        ++word.end;
    return word;
}

bool hasVowel(QStringView word) {
    for (QChar c : word)
        if (isRussianVowel(c.toLower()))
            return true;
    return false;
}

/// The words without a vowel (в, к, с) that stand right before position `wordBegin` on its
/// line, each followed by the tie-space that joins it to the syllable sung after it.
QString wordsWithoutVowel(QStringView text, qsizetype wordBegin) {
    QString joined;
    qsizetype at = wordBegin;
    for (;;) {
        qsizetype end = at;
        while (end > 0 &&
               (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == u'\u00A0'))
            --end;
        // Blanks alone must separate the two words: a hyphen, a comma or a line end stops the
        // walk.
        if (end == at || end == 0 || !text[end - 1].isLetter())
            return joined;
        const TextRange word = wordAround(text, end - 1);
        const QStringView letters = text.mid(word.begin, word.end - word.begin);
        if (hasVowel(letters))
            return joined;
        // The walk goes leftwards, so each further word is put in front. For "в ту" with wordBegin
        // 2, end drops to 1, the word found spans 0 to 1, and the result is "в‿".
        joined.prepend(withoutStressMarks(letters) + kTieSpace);
        at = word.begin;
    }
}

} // namespace

SungSyllable EntryLyrics::sungAt(qsizetype index) const {
    SungSyllable sung;
    if (!m_sources) {
        sung.text = withoutStressMarks(at(index));
        return sung;
    }
    const EntrySource *origin = source(index);
    if (!origin || origin->kind != EntrySource::Vowel)
        return sung;
    const QStringView text(m_text);
    const TextRange word = wordAround(text, origin->at);
    // the word's letters, in lower case, and where each stands in the text
    QString letters;
    std::vector<qsizetype> at;
    int vowel = -1; // which of the word's vowels the entry sings
    int vowels = 0;
    for (qsizetype i = word.begin; i < word.end; ++i) {
        if (!text[i].isLetter())
            continue;
        const QChar lower = text[i].toLower();
        if (isRussianVowel(lower)) {
            if (i == origin->at)
                vowel = vowels;
            ++vowels;
        }
        letters.append(lower);
        // Marks and apostrophes are left out of the letters, so this maps a letter's number back
        // to its place in the text.
        at.push_back(i);
    }
    if (vowel < 0)
        return sung;
    const std::vector<int> breaks = syllableBreaks(letters);
    // One break fewer than vowels keeps breaks[v - 1] and breaks[v] in range below; any other
    // split leaves the lyric empty.
    if (breaks.size() + 1 != static_cast<std::size_t>(vowels))
        return sung;
    const auto v = static_cast<std::size_t>(vowel);
    // In "молоко", breaks 2 and 4 with vowel 1 give letters 2 and 3, "ло". The outer syllables use
    // the word's own bounds, so a mark after the last letter is not cut off from it.
    const qsizetype begin = vowel == 0 ? word.begin : at[static_cast<std::size_t>(breaks[v - 1])];
    const qsizetype end = vowel + 1 == vowels ? word.end : at[static_cast<std::size_t>(breaks[v])];
    sung.text = withoutStressMarks(text.mid(begin, end - begin));
    if (vowel == 0)
        sung.text.prepend(wordsWithoutVowel(text, word.begin));
    if (vowels == 1)
        sung.syllabic = Syllabic::Single;
    else if (vowel == 0)
        sung.syllabic = Syllabic::Begin;
    else
        sung.syllabic = vowel + 1 == vowels ? Syllabic::End : Syllabic::Middle;
    return sung;
}

bool EntryLyrics::endsLine(qsizetype index) const {
    const EntrySource *origin = source(index);
    return origin && origin->kind == EntrySource::LineBreak;
}

QString EntryLyrics::firstLine() const {
    for (QStringView line : QStringView(m_text).split(u'\n')) {
        // Splitting at LF leaves the CR of each CR LF on the line, and trimming drops it. A line
        // such as "***" holds no letter and is passed over.
        QString written = withoutStressMarks(line).trimmed();
        for (QChar c : written)
            if (c.isLetter())
                return written;
    }
    return {};
}

EntryLyrics entryLyrics(QString text, EntrySources sources) {
    return EntryLyrics(std::move(text), std::move(sources));
}

QString withoutStressMarks(QStringView text) {
    QString written;
    written.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\u0301')
            continue;
        // an apostrophe stresses the vowel before it, past the marks that vowel carries
        if (c == u'\'') {
            qsizetype before = i - 1;
            while (before >= 0 && text[before].isMark())
                --before;
            // "ма'ма" becomes "мама", while in "об'ём" the apostrophe follows a consonant and
            // stays.
            if (before >= 0 && VowelTable::rowOfVowel(text[before].toLower()) >= 0)
                continue;
        }
        written.append(c);
    }
    return written;
}

} // namespace ruvo
