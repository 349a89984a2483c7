#include "export/entry_lyrics.h"

namespace ruvo {

EntryLyrics::EntryLyrics(QString text, EntrySources sources)
    : m_text(std::move(text)), m_sources(std::make_shared<const EntrySources>(std::move(sources))) {
}

QStringView EntryLyrics::syllable(qsizetype index) const {
    if (!m_sources || index < 0 || index >= static_cast<qsizetype>(m_sources->size()))
        return {};
    const EntrySource &source = (*m_sources)[static_cast<std::size_t>(index)];
    if (source.kind != EntrySource::Vowel)
        return {};
    const TextRange range = syllableOf(m_text, source);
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

EntryLyrics entryLyrics(QString text, EntrySources sources) {
    return EntryLyrics(std::move(text), std::move(sources));
}

} // namespace ruvo
