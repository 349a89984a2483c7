#include "export/entry_lyrics.h"

#include "notation/vowel_table.h"

namespace ruvo {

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

SungSyllable EntryLyrics::sungAt(qsizetype index) const {
    SungSyllable sung;
    if (!m_sources) {
        sung.text = withoutStressMarks(at(index));
        return sung;
    }
    const EntrySource *origin = source(index);
    if (!origin || origin->kind != EntrySource::Vowel)
        return sung;
    const TextRange range = syllableOf(m_text, *origin);
    sung.text = withoutStressMarks(QStringView(m_text).mid(range.begin, range.end - range.begin));
    const SyllablePlace place = syllablePlaceOf(m_text, range);
    if (place.wordBefore)
        sung.syllabic = place.wordAfter ? Syllabic::Middle : Syllabic::End;
    else
        sung.syllabic = place.wordAfter ? Syllabic::Begin : Syllabic::Single;
    return sung;
}

bool EntryLyrics::endsLine(qsizetype index) const {
    const EntrySource *origin = source(index);
    return origin && origin->kind == EntrySource::LineBreak;
}

QString EntryLyrics::firstLine() const {
    for (QStringView line : QStringView(m_text).split(u'\n')) {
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
            if (before >= 0 && VowelTable::rowOfVowel(text[before].toLower()) >= 0)
                continue;
        }
        written.append(c);
    }
    return written;
}

} // namespace ruvo
