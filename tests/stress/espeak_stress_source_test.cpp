// The espeak-ng backend: reading its phoneme mnemonics, and the real library on real words
// and on the sample poem.

#include "conversion/conversion.h"
#include "conversion/stress_marks.h"
#include "notation/vowel_table.h"
#include "platform/espeak/espeak_stress_source.h"
#include "support/printers.h"

#include <QFile>
#include <gtest/gtest.h>

namespace ruvo {
namespace {

TEST(EspeakPhonemes, StressedVowelFromMnemonics) {
    const struct {
        const char *phonemes;
        int vowelLetters;
        std::optional<int> stressed;
    } cases[] = {
        {"m|'A|m|a#", 2, 0},                    // мама
        {"z|a|m|'o|k", 2, 1},                   // замок
        {"j|'8|l|k|a#", 2, 0},                  // ёлка: the mark before the glide
        {"@-|r|u|k|'A", 2, 1},                  // рука: the helper vowel is no syllable
        {"z|d|@-|r|'A|v|s|t|v|u|j|t;|i", 3, 0}, // здравствуйте
        {"g|'o|r|I^|k|;|i|j", 2, 0},            // горький: the soft sign's glide
        {"p|@-|r|;|i|k|@-|r|'A|s;|n|;|i|j|S|V|ja", 5, 1}, // прекраснейшая
        {"'ja", 1, 0},                                    // я
        {"n;e", 1, std::nullopt},                         // не: unstressed
        {"b|,y|l|V", 2, 0},                               // only a secondary stress
        {"s;|'i|n;|i|z;|i|l;|'8|n|y|j", 5, 3},            // two primary stresses: the last wins
        {"m|'A", 2, std::nullopt},                        // fewer vowel phonemes than letters
        {"m|'A|m|a# m|'A|m|a#", 2, std::nullopt},         // more
        {"", 1, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(stressedVowelFromPhonemes(QString::fromLatin1(c.phonemes), c.vowelLetters),
                  c.stressed)
            << c.phonemes;
    }
}

TEST(EspeakStressSource, RussianWords) {
    EspeakStressSource source;
    ASSERT_TRUE(source.isAvailable()) << source.errorText().toStdString();
    EXPECT_TRUE(source.errorText().isEmpty());
    const struct {
        const char16_t *word;
        std::optional<int> stressed;
    } cases[] = {
        {u"молоко", 2},
        {u"сказала", 1},
        {u"здравствуйте", 0},
        {u"стихотворение", 3},
        {u"человек", 2},
        {u"горький", 0},
        {u"дом", 0},
        {u"ночь", 0},
        {u"был", 0}, // one vowel: its own
        {u"и", std::nullopt},
        {u"на", std::nullopt},
        {u"не", std::nullopt},
        {u"бы", std::nullopt},
        {u"подо", std::nullopt},
        {u"в", std::nullopt},
    };
    for (const auto &c : cases) {
        const QString word = QString::fromUtf16(c.word);
        EXPECT_EQ(source.stressedVowel(word), c.stressed) << word.toStdString();
        EXPECT_EQ(source.stressedVowel(word), c.stressed) << word.toStdString() << " again";
    }
}

TEST(EspeakStressSource, SourcesShareOneLibraryAndComeAndGo) {
    for (int i = 0; i < 3; ++i) {
        auto source = std::make_unique<EspeakStressSource>();
        ASSERT_TRUE(source->isAvailable());
        EXPECT_EQ(source->stressedVowel(QStringLiteral("молоко")), 2);
    }
    EspeakStressSource first;
    EspeakStressSource second;
    EXPECT_EQ(first.stressedVowel(QStringLiteral("дорога")), 1);
    EXPECT_EQ(second.stressedVowel(QStringLiteral("дорога")), 1);
    EXPECT_FALSE(first.phonemes(QStringLiteral("дорога")).isEmpty());
}

QString samplePoem() {
    QFile file(QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(EspeakStressMarks, SamplePoemWithoutItsMarksComesBackMarked) {
    const QString handMarked = samplePoem();
    ASSERT_FALSE(handMarked.isEmpty());
    QString bare = handMarked;
    bare.remove(u'\'');

    EspeakStressSource source;
    StressMarker marker(source);
    const QString marked = marker.markText(bare);

    QString unmarkedAgain = marked;
    EXPECT_EQ(unmarkedAgain.remove(u'\''), bare);
    const VowelTable table;
    const NoteList byHand = convertToNotes(handMarked, defaultStripSet(), table, u"1P");
    const NoteList automatic = convertToNotes(marked, defaultStripSet(), table, u"1P");
    EXPECT_EQ(automatic.size(), byHand.size());

    // The words of several syllables are marked as by hand; one-syllable words such as
    // "как" and "он" get their vowel marked, where the poem's metre leaves them weak.
    const auto handWords = findWords(handMarked);
    const auto autoWords = findWords(marked);
    ASSERT_EQ(autoWords.size(), handWords.size());
    for (qsizetype i = 0; i < handWords.size(); ++i) {
        const QString hand =
            handMarked.sliced(handWords[i].begin, handWords[i].end - handWords[i].begin);
        const QString got =
            marked.sliced(autoWords[i].begin, autoWords[i].end - autoWords[i].begin);
        if (vowelCount(hand.toLower()) > 1)
            EXPECT_EQ(got, hand);
    }
}

TEST(EspeakStressMarks, LinesOfVerse) {
    EspeakStressSource source;
    StressMarker marker(source);
    EXPECT_EQ(
        marker.markText(u"Мой дядя самых честных правил,\r\nКогда не в шутку занемог,"),
        QStringLiteral("Мо'й дя'дя са'мых че'стных пра'вил,\r\nКогда' не в шу'тку занемо'г,"));
}

} // namespace
} // namespace ruvo
