/*
 * Builds repeatable CRLF-ended text by appending whole units, each the sample poem or a random
 * line, until the UTF-8 size reaches the request.
 */
#pragma once
// Stressed Russian-like verse of a given size: the sample poem and generated words, with
// varying line lengths, stress marks, punctuation, capitals and stray characters.

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace ruvo::bench {

// The size is tested only between units, so the result can exceed utf8Bytes; zero or less gives an
// empty string. Adding or reordering random draws changes the text a seed yields.
inline QString generateVerse(qsizetype utf8Bytes, quint32 seed = 1) {
    static const QString sample =
        QStringLiteral("Как ны'не сбира'ется ве'щий Оле'г\r\nОтмсти'ть неразу'мным хаза'рам.\r\n"
                       "Их ни'вы и сё'ла за бу'йный набе'г\r\nОбрё'к он меча'м и пожа'рам.\r\n");
    static const QString consonants = QStringLiteral("бвгджзклмнпрстфхцчшщй");
    static const QString vowels = QStringLiteral("аеёиоуыэюя");
    static const QStringList punctuation = {",", ".", "!", "?", ";", ":", " —", "…", "»", "-"};
    QRandomGenerator random(seed);
    QString text;
    qsizetype bytes = 0;
    // Text is appended only through here, which keeps bytes in step: a Cyrillic letter is one
    // QString unit but two UTF-8 bytes, so text.size() would undercount.
    auto add = [&](const QString &s) {
        text += s;
        bytes += s.toUtf8().size();
    };
    while (bytes < utf8Bytes) {
        if (random.bounded(8) == 0) {
            add(sample);
            continue;
        }
        const int words = 2 + random.bounded(6);
        for (int w = 0; w < words; ++w) {
            QString word;
            const int syllables = 1 + random.bounded(4);
            // The limit is excluded: 3 syllables give index 0, 1 or 2.
            const int stressed = random.bounded(syllables);
            for (int s = 0; s < syllables; ++s) {
                word += consonants.at(random.bounded(consonants.size()));
                if (random.bounded(4) == 0)
                    word += consonants.at(random.bounded(consonants.size()));
                word += vowels.at(random.bounded(vowels.size()));
                // The mark follows its vowel; one-syllable words stay unmarked.
                if (s == stressed && syllables > 1)
                    word += u'\'';
            }
            if (random.bounded(3) == 0)
                word += consonants.at(random.bounded(consonants.size()));
            // At least one syllable was added, so index 0 exists.
            if (w == 0)
                word[0] = word[0].toUpper();
            if (random.bounded(50) == 0)
                word += QString::number(random.bounded(100));
            if (random.bounded(6) == 0)
                word += punctuation.at(random.bounded(punctuation.size()));
            add(w == 0 ? word : u' ' + word);
        }
        add(QStringLiteral("\r\n"));
    }
    return text;
}

} // namespace ruvo::bench
