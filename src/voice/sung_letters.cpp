#include "voice/sung_letters.h"

#include <QStringView>

namespace ruvo {

bool isSungVowel(QChar letter) {
    return QStringView(u"аеёиоуыэюя").contains(letter);
}

namespace {

/// The small letters of `text`, nothing else.
QString lettersOf(const QString &text) {
    QString letters;
    for (const QChar c : text)
        if (c.isLetter())
            letters.append(c.toLower());
    return letters;
}

/// Where the consonants after the last vowel of `letters` begin, past a glide й after it.
qsizetype afterVowel(const QString &letters) {
    qsizetype end = letters.size();
    while (end > 0 && !isSungVowel(letters[end - 1]))
        --end;
    if (end == 0)
        return letters.size();
    if (end < letters.size() && letters[end] == u'й')
        ++end;
    return end;
}

} // namespace

std::vector<QString> sungLetters(const std::vector<WrittenSyllable> &syllables) {
    std::vector<QString> sung;
    sung.reserve(syllables.size());
    QString carried;
    for (const WrittenSyllable &syllable : syllables) {
        QString letters = carried + lettersOf(syllable.text);
        carried.clear();
        if (!syllable.endsWord) {
            const qsizetype split = afterVowel(letters);
            carried = letters.mid(split);
            letters.truncate(split);
        }
        sung.push_back(letters);
    }
    return sung;
}

} // namespace ruvo
