// How often the automatic marks agree with the hand-marked word list of tests/data, and how
// long marking a mebibyte of text takes. Both figures are printed; the test holds the share
// of right words to the floor it reaches, the time is only reported.

#include "conversion/stress_marks.h"
#include "platform/espeak/espeak_stress_source.h"
#include "support/printers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdio>

namespace ruvo {
namespace {

// Feeds unmarked Russian text to a StressMarker backed by an EspeakStressSource and checks the
// apostrophes it adds. The word list supplies the expected answers for the accuracy test and,
// stripped of its marks, the repeated verse for the speed test; the other timed text is generated
// without the file. An unreadable list comes back empty, which the accuracy test turns into a
// failure by demanding at least 300 words.
QStringList handMarkedWords() {
    QFile file(QStringLiteral(RUVO_TEST_DATA_DIR "/stress_words.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString word = line.trimmed();
        if (!word.isEmpty() && !word.startsWith(u'#'))
            words.append(word);
    }
    return words;
}

// Takes its argument by value because remove() edits the string in place; the caller's word keeps
// its marks.
QString withoutMarks(QString word) {
    return word.remove(u'\'');
}

TEST(StressAccuracy, HandMarkedVerseWords) {
    const QStringList words = handMarkedWords();
    ASSERT_GE(words.size(), 300);
    EspeakStressSource source;
    ASSERT_TRUE(source.isAvailable()) << source.errorText().toStdString();
    StressMarker marker(source);

    QStringList failures;
    qsizetype espeakWords = 0; // several vowels, no ё, no hyphen: espeak-ng alone decides
    qsizetype espeakWrong = 0;
    for (const QString &expected : words) {
        const QString bare = withoutMarks(expected);
        // A word outside this group still counts towards the overall share, but not towards the
        // separate espeak-ng figure.
        const bool byEspeak = vowelCount(bare) > 1 && !bare.contains(u'ё') && !bare.contains(u'-');
        espeakWords += byEspeak ? 1 : 0;
        const QString got = marker.markWord(bare);
        // The whole spelling must match, so a missing, extra or misplaced mark each makes the word
        // wrong.
        if (got != expected) {
            espeakWrong += byEspeak ? 1 : 0;
            failures.append(QStringLiteral("%1 (got %2, espeak-ng: %3)")
                                .arg(expected, got, source.phonemes(withoutMarks(expected))));
        }
    }
    // The size check above keeps the divisor from being zero. With 300 words, 15 failures give
    // exactly 95.0 and pass, while 16 give about 94.7 and fail.
    const double right = 100.0 * double(words.size() - failures.size()) / double(words.size());
    std::printf("stress accuracy: %lld of %lld words right, %.1f %%\n",
                static_cast<long long>(words.size() - failures.size()),
                static_cast<long long>(words.size()), right);
    std::printf("  of them %lld words of several syllables without ё decided by espeak-ng: "
                "%.1f %% right\n",
                static_cast<long long>(espeakWords),
                100.0 * double(espeakWords - espeakWrong) / double(espeakWords));
    for (const QString &failure : std::as_const(failures))
        std::printf("  wrong: %s\n", failure.toUtf8().constData());
    EXPECT_GE(right, 95.0);
}

// Text of pseudo-words from random syllables: nearly every word is new, so each one goes to
// espeak-ng; the slowest case for the marker.
QString unseenWordsText(qsizetype utf8Bytes) {
    // The last three entries have no vowel, so a word can have fewer vowels than syllables, or
    // none.
    static const QStringList kSyllables =
        QStringLiteral("ба ве го ду ры ля мо ню пе ри са то ку фа хо це чу ша щи эр ю яр ст пр гл")
            .split(u' ');
    // The fixed seed yields the same text on every run, which keeps the printed times comparable.
    QRandomGenerator random(20261222);
    QString text;
    qsizetype bytes = 0;
    int wordsInLine = 0;
    while (bytes < utf8Bytes) {
        QString word;
        // bounded(3) yields 0 to 2, so a word has two to four syllables.
        const int syllables = 2 + int(random.bounded(3));
        for (int i = 0; i < syllables; ++i)
            word += kSyllables.at(random.bounded(kSyllables.size()));
        text += word;
        const bool lineEnd = ++wordsInLine == 6;
        text += lineEnd ? QStringLiteral(",\r\n") : QStringLiteral(" ");
        wordsInLine = lineEnd ? 0 : wordsInLine;
        // A running count avoids encoding the whole text again for each word. The separator is
        // three bytes at a line end and one otherwise: "баве" and a space add 8 + 1 = 9.
        bytes += word.toUtf8().size() + (lineEnd ? 3 : 1);
    }
    return text;
}

QString verseText(qsizetype utf8Bytes) {
    QString line;
    for (const QString &word : handMarkedWords())
        line += withoutMarks(word) + u' ';
    QString text;
    // The line break makes each pass add at least two bytes, so the loop ends even when the word
    // list is empty.
    while (text.toUtf8().size() < utf8Bytes)
        text += line + QStringLiteral("\r\n");
    return text;
}

TEST(StressSpeed, MarksAMebibyte) {
    constexpr qsizetype kMebibyte = 1 << 20;
    const struct {
        const char *name;
        QString text;
    } cases[] = {{"repeated verse words", verseText(kMebibyte)},
                 {"words never seen before", unseenWordsText(kMebibyte)}};
    for (const auto &c : cases) {
        EspeakStressSource source; // a fresh cache each time
        StressMarker marker(source);
        QElapsedTimer timer;
        timer.start();
        // Both texts were built before the timer started, so only the marking is timed.
        const QString marked = marker.markText(c.text);
        const qint64 ms = timer.elapsed();
        std::printf("marking 1 MiB of %s: %lld ms\n", c.name, static_cast<long long>(ms));
        EXPECT_EQ(withoutMarks(marked), withoutMarks(c.text));
        // The comparison above would also hold for a marker that did nothing; growth shows that
        // marks were added.
        EXPECT_GT(marked.size(), c.text.size());
    }
}

} // namespace
} // namespace ruvo
