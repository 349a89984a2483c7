// Scansion where the poem carries no marks: espeak-ng's stress, the homographs and the words
// of two readings placed by the metre, and the exception list over all of them.

#include "conversion/stress_exceptions.h"
#include "conversion/stress_marks.h"
#include "platform/espeak/espeak_stress_source.h"
#include "verse/scansion.h"

#include "support/printers.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ruvo::verse {
namespace {

// The stress of a few words, to show where the metre's choice differs from a dictionary's.
class FewWords final : public StressSource {
public:
    // The result is the index of the stressed vowel, counted over vowels from zero, not over
    // letters. The table is asked first; after it, a word of one vowel that is not a clitic gets
    // 0, and everything else is unknown. So "замок" gives 1, its "о", while "седой", with two
    // vowels and no entry, gives nullopt.
    std::optional<int> stressedVowel(const QString &lowerWord) override {
        const auto it = m_words.constFind(lowerWord);
        if (it != m_words.cend())
            return it.value();
        // Zero and nullopt have no common type, so the conditional needs the optional spelled out.
        return vowelCount(lowerWord) == 1 && !isCliticWord(lowerWord) ? std::optional<int>(0)
                                                                      : std::nullopt;
    }

private:
    // One reading a word: a result such as "за'мок" or "се'ла" cannot come from this source and
    // shows the reader's own choice. Keys are in lower case, as the lookup does not fold them.
    const QHash<QString, int> m_words{
        {QStringLiteral("замок"), 1},
        {QStringLiteral("села"), 1},
        {QStringLiteral("ручей"), 1},
        {QStringLiteral("ожило"), 0}, // wrong: ожило́
    };
};

// The same homograph, а one-foot move apart, in two iambic stanzas.
const char16_t kTwoCastles[] = u"Над ре'чкой ста'рый замок ви'ден,\n"
                               u"Его' тума'н укры'л седо'й.\n"
                               u"\n"
                               u"Ключо'м откры'ли мы замок,\n"
                               u"И две'рь скрипе'ла у поро'га.\n";

// The source says "замо'к" both times. In the first line the word's vowels are at 5 and 6, counted
// from zero, and an iamb stresses the odd places, so 5 wins: "за'мок". In the fourth line they are
// at 6 and 7, so 7 wins: "замо'к". The unmarked "мы" stands at 5 there and gets a mark too.
TEST(MetricalStress, AHomographTakesTheReadingEachStanzasMetreKeeps) {
    FewWords source;
    VerseReader reader(source);
    const QString marked = reader.markText(kTwoCastles);
    EXPECT_EQ(marked, u"Над ре'чкой ста'рый за'мок ви'ден,\n"
                      u"Его' тума'н укры'л седо'й.\n"
                      u"\n"
                      u"Ключо'м откры'ли мы' замо'к,\n"
                      u"И две'рь скрипе'ла у поро'га.\n");
    // The bare text is read again, not the marked one, so the patterns show that read() makes the
    // same choices as markText().
    const QList<Stanza> stanzas = reader.read(kTwoCastles);
    ASSERT_EQ(stanzas.size(), 2);
    EXPECT_EQ(stanzas.at(0).lines.at(0).pattern, u"-+-+-+-+-");
    EXPECT_EQ(stanzas.at(1).lines.at(0).pattern, u"-+-+-+-+");
}

// In the amphibrach the strong places are 1, 4, 7 and 10. The vowels of "села" are at 4 and 5, so
// the metre asks for the first one, against the source.
TEST(MetricalStress, YoWrittenAsYeTakesTheMetresReading) {
    FewWords source; // says села'
    VerseReader reader(source);
    const QString marked = reader.markText(u"Как ны'не сбира'ется ве'щий Оле'г\n"
                                           u"Отмсти'ть неразу'мным хаза'рам.\n"
                                           u"Их ни'вы и села за бу'йный набе'г\n"
                                           u"Обрё'к он меча'м и пожа'рам.");
    // Only the mark is added; the letter stays "е" and is not rewritten as "ё".
    EXPECT_TRUE(marked.contains(u"и се'ла за")) << marked.toStdString();
}

// The vowels of "ожило" are at 5, 6 and 7. The source's choice, 5, is a strong place of the iamb,
// so the metre alone has no objection to it; but the line must rhyme with "тепло'", stressed at 7,
// and that moves the stress to the last vowel.
TEST(MetricalStress, ALineEndTheSourceStressesOnAStrongPlaceMovesToWhereItRhymes) {
    FewWords source;
    VerseReader reader(source);
    const QString stanza = QString::fromUtf16(u"Я встре'тил ва'с — и всё' было'е\n"
                                              u"В отжи'вшем се'рдце ожило;\n"
                                              u"Я вспо'мнил вре'мя золото'е —\n"
                                              u"И се'рдцу ста'ло та'к тепло'…");
    EXPECT_TRUE(reader.markText(stanza).contains(u"се'рдце ожило';"));
    const QList<Stanza> stanzas = reader.read(stanza);
    ASSERT_EQ(stanzas.size(), 1);
    EXPECT_EQ(stanzas.front().rhyme, u"abab");
    // Place 5 is now unstressed and 7 stressed, which is what the moved stress leaves.
    EXPECT_EQ(stanzas.front().lines.at(1).pattern, u"-+-+---+");
}

// The listed "замо'к" is used even in the first stanza, where its stress falls on the weak place 6
// and the metre alone would choose "за'мок".
TEST(MetricalStress, TheExceptionListWinsOverTheMetre) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The list lives in a temporary folder, so the test neither reads nor changes another one. It
    // is declared before the reader, which is given its address, and so outlives it.
    StressExceptions exceptions(folder.path());
    ASSERT_TRUE(exceptions.add(u"замо'к"));
    FewWords source;
    VerseReader reader(source, &exceptions);
    const QString marked = reader.markText(kTwoCastles);
    EXPECT_TRUE(marked.startsWith(u"Над ре'чкой ста'рый замо'к ви'ден,")) << marked.toStdString();
}

// Neither result is spelled out: the two are compared with each other, so the test does not depend
// on how espeak-ng stresses a given word.
TEST(MetricalStress, WithoutAWordOfTwoReadingsTheMarksAreTheMarkersOwn) {
    const QString poem = QString::fromUtf16(u"Мой дядя самых честных правил,\n"
                                            u"Когда не в шутку занемог,\n"
                                            u"\n"
                                            u"Журчит ручей, и что-то где-то");
    EspeakStressSource source;
    // Stops here with the source's own message, so that missing rules do not show up as a puzzling
    // difference in the marks.
    ASSERT_TRUE(source.isAvailable()) << source.errorText().toStdString();
    VerseReader reader(source);
    StressMarker marker(source);
    EXPECT_EQ(reader.markText(poem), marker.markText(poem));
}

TEST(MetricalStress, AnUnknownWordTakesTheMetresStress) {
    FewWords source; // knows none of these but "ручей"
    VerseReader reader(source);
    // "занемог" has vowels at 5, 6 and 7, and of the strong places 5 and 7 it takes the line's
    // last. For "ручей" the source's answer, its second vowel, falls on the strong place 3 and
    // stands.
    EXPECT_EQ(reader.markText(u"Когда' не в шу'тку занемог,\nЖурчи'т ручей, и что'-то где'-то"),
              u"Когда' не в шу'тку занемо'г,\nЖурчи'т руче'й, и что'-то где'-то");
}

TEST(MetricalStress, TheMetreOfAnUnmarkedStanzaFromEspeak) {
    EspeakStressSource source;
    ASSERT_TRUE(source.isAvailable()) << source.errorText().toStdString();
    VerseReader reader(source);
    const QList<Stanza> stanzas = reader.read(u"Мороз и солнце; день чудесный!\n"
                                              u"Ещё ты дремлешь, друг прелестный —\n"
                                              u"Пора, красавица, проснись:\n"
                                              u"Открой сомкнуты негой взоры\n"
                                              u"Навстречу северной Авроры,\n"
                                              u"Звездою севера явись!\n");
    ASSERT_EQ(stanzas.size(), 1);
    EXPECT_EQ(stanzas.front().metre, Metre::Iamb);
    EXPECT_EQ(stanzas.front().feet, 4);
    // Letters are given in the order in which new rhymes appear: "чудесный" and "прелестный" are
    // a, "проснись" and the distant "явись" b, "взоры" and "Авроры" c.
    EXPECT_EQ(stanzas.front().rhyme, u"aabccb");
    EXPECT_EQ(stanzas.front().lines.front().pattern, u"-+-+-+-+-");
}

} // namespace
} // namespace ruvo::verse
