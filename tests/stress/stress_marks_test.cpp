// The marker over a stress source that knows a few words: which words it marks, where the
// mark goes, and that nothing else of the text changes.

#include "conversion/stress_exceptions.h"
#include "conversion/stress_marks.h"
#include "support/printers.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ruvo {
namespace {

// A dictionary of a few words; records what it was asked.
class WordListSource final : public StressSource {
public:
    // Answers with the index of the stressed vowel among the word's vowels, from 0: «молоко» gives
    // 2, its last о. The word is recorded before the lookup, so `asked` also holds words the list
    // lacks.
    std::optional<int> stressedVowel(const QString &lowerWord) override {
        asked.append(lowerWord);
        const auto it = kWords.constFind(lowerWord);
        return it == kWords.cend() ? std::nullopt : std::optional<int>(it.value());
    }
    QStringList asked;

private:
    // With answers for «то», «ка», «кое» and «жак», a wrong question shows: a marker that asked
    // about the particle of «что-то», or cut «їжак» after its first letter, would add a mark and
    // fail the case.
    const QHash<QString, int> kWords{
        {QStringLiteral("мама"), 0}, {QStringLiteral("рука"), 1},    {QStringLiteral("молоко"), 2},
        {QStringLiteral("что"), 0},  {QStringLiteral("где"), 0},     {QStringLiteral("моему"), 0},
        {QStringLiteral("сине"), 0}, {QStringLiteral("красный"), 0}, {QStringLiteral("замок"), 1},
        {QStringLiteral("кот"), 5}, // out of range: ignored
        {QStringLiteral("то"), 0},   {QStringLiteral("кое"), 0},     {QStringLiteral("жак"), 0},
        {QStringLiteral("ка"), 0},   {QStringLiteral("йод"), 0},
    };
};

struct MarkCase {
    const char *name;
    const char16_t *text;
    const char16_t *marked;
};

class StressMarkerText : public ::testing::TestWithParam<MarkCase> {};

TEST_P(StressMarkerText, MarksTheStressedVowelAndNothingElse) {
    WordListSource source;
    StressMarker marker(source);
    const QString text = QString::fromUtf16(GetParam().text);
    EXPECT_EQ(marker.markText(text), QString::fromUtf16(GetParam().marked));
}

// Some rules are easy to miss here. A mark in one part of a hyphenated word leaves the other part
// alone (си'не-красный). «по-моему» is marked through its part «моему», whose vowel 0 is о. In a
// decomposed ё the mark follows the diaeresis, as it would otherwise come between the letter and
// its combining sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, StressMarkerText,
    ::testing::Values(
        MarkCase{"plain", u"мама рука молоко", u"ма'ма рука' молоко'"},
        MarkCase{"capitals", u"Мама РУКА мОлОкО", u"Ма'ма РУКА' мОлОкО'"},
        MarkCase{"yo", u"ёлка Ёж щёки", u"ё'лка Ё'ж щё'ки"},
        MarkCase{"already marked", u"ру'ка рука' ма'ма'", u"ру'ка рука' ма'ма'"},
        MarkCase{"combining acute", u"ру\u0301ка", u"ру\u0301ка"},
        MarkCase{"combining acute on the last vowel", u"рука\u0301 мама", u"рука\u0301 ма'ма"},
        MarkCase{"decomposed yo marked after its diaeresis", u"е\u0308лка", u"е\u0308'лка"},
        MarkCase{"decomposed short i is no vowel", u"и\u0306од", u"и\u0306о'д"},
        MarkCase{"apostrophe after a consonant", u"мам'а", u"мам'а"},
        MarkCase{"unknown words", u"слон идёт", u"слон идё'т"},
        MarkCase{"source answer out of range", u"кот", u"кот"},
        MarkCase{"no vowel", u"в к с", u"в к с"},
        MarkCase{"punctuation and line breaks", u"«Мама», рука!\r\n\r\n— молоко…\r\n",
                 u"«Ма'ма», рука'!\r\n\r\n— молоко'…\r\n"},
        MarkCase{"lone CR and LF kept", u"мама\rрука\nмолоко", u"ма'ма\rрука'\nмолоко'"},
        MarkCase{"Latin untouched", u"Hello, mama! don't рука abc'",
                 u"Hello, mama! don't рука' abc'"},
        MarkCase{"digits split words", u"мама2рука", u"ма'ма2рука'"},
        MarkCase{"not Russian", u"їжак", u"їжак"},
        MarkCase{"hyphen particle", u"Что-то где-то", u"Что'-то где'-то"},
        MarkCase{"hyphen particle ka", u"ма'ма-ка рука-ка", u"ма'ма-ка рука'-ка"},
        MarkCase{"hyphen prefix", u"кое-где по-моему", u"кое-где' по-мо'ему"},
        MarkCase{"hyphen compound", u"сине-красный", u"си'не-кра'сный"},
        MarkCase{"dash between words", u"мама - рука -молоко мама-",
                 u"ма'ма - рука' -молоко' ма'ма-"},
        MarkCase{"one part marked", u"си'не-красный", u"си'не-красный"},
        MarkCase{"empty", u"", u""}),
    [](const auto &info) {
        // GoogleTest allows only letters, digits and underscores in these names and wants them
        // unique, so a new case needs a name of its own in plain Latin words.
        QString name = QString::fromLatin1(info.param.name);
        name.replace(u' ', u'_');
        return name.toStdString();
    });

TEST(StressMarker, AsksTheSourceOnlyForUnmarkedRussianWordsWithVowels) {
    WordListSource source;
    StressMarker marker(source);
    // «ма'ма» has its mark, «ёлка» is settled by its ё, «в» has no vowel, and «Hello» and «їжак»
    // are not Russian. Of «что-то» only the first part is asked, and «РУКА» arrives in lower case.
    marker.markText(u"ма'ма ёлка в Hello РУКА їжак что-то");
    EXPECT_EQ(source.asked, (QStringList{QStringLiteral("рука"), QStringLiteral("что")}));
}

TEST(StressMarker, TextIsUnchangedExceptForInsertedApostrophes) {
    WordListSource source;
    StressMarker marker(source);
    const QString text = QStringLiteral(
        "Мама, рука!\r\n  молоко\tэхо… «Что-то» – ёлка; x1 Кот\r\n\r\nзамок-мама-рука'");
    const QString marked = marker.markText(text);
    QString withoutInserted;
    qsizetype t = 0;
    // Walks both texts together: `t` moves on only when the characters match, so whatever is left
    // over in `marked` must be an inserted apostrophe right after a vowel. The apostrophe already
    // in the text matches itself.
    for (qsizetype m = 0; m < marked.size(); ++m) {
        if (t < text.size() && marked[m] == text[t]) {
            ++t;
            continue;
        }
        ASSERT_EQ(marked[m], u'\'') << "at " << m;
        ASSERT_GT(m, 0);
        EXPECT_TRUE(isRussianVowel(marked[m - 1].toLower())) << "at " << m;
    }
    // Reaching the end of the text shows that nothing was dropped. The result must also be longer,
    // since text returned unmarked would pass the loop.
    EXPECT_EQ(t, text.size());
    EXPECT_GT(marked.size(), text.size());
}

TEST(StressMarker, RangeGrowsToWholeWords) {
    WordListSource source;
    StressMarker marker(source);
    const QString text = QStringLiteral("мама рука молоко мама");
    // The selection "ка мол": from inside "рука" to inside "молоко".
    const TextEdit edit = marker.markRange(text, 7, 13);
    EXPECT_EQ(edit.begin, 5);
    EXPECT_EQ(edit.end, 16);
    EXPECT_EQ(edit.text, QStringLiteral("рука' молоко'"));

    QString applied = text;
    applied.replace(edit.begin, edit.end - edit.begin, edit.text);
    EXPECT_EQ(applied, QStringLiteral("мама рука' молоко' мама"));
}

TEST(StressMarker, RangeEdges) {
    WordListSource source;
    StressMarker marker(source);
    const QString text = QStringLiteral("мама, рука");
    // An empty range stays empty, even inside «мама».
    const TextEdit empty = marker.markRange(text, 3, 3);
    EXPECT_EQ(empty.begin, 3);
    EXPECT_EQ(empty.end, 3);
    EXPECT_TRUE(empty.text.isEmpty());

    // The range touches «мама» at 4 and «рука» at 6 but holds no letter of either, so it does not
    // grow.
    const TextEdit punctuation = marker.markRange(text, 4, 6); // ", "
    EXPECT_EQ(punctuation.begin, 4);
    EXPECT_EQ(punctuation.end, 6);
    EXPECT_EQ(punctuation.text, QStringLiteral(", "));

    // Bounds outside the text are clamped: -5 becomes 0 and 100 becomes 10, the length of the
    // text.
    const TextEdit whole = marker.markRange(text, -5, 100);
    EXPECT_EQ(whole.begin, 0);
    EXPECT_EQ(whole.end, text.size());
    EXPECT_EQ(whole.text, marker.markText(text));
}

TEST(StressMarker, ExceptionListWins) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QLatin1String(StressExceptions::kFileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each line overrules something: «за'мок» the source's answer, bare «мама» any marking at all,
    // «трёхэта'жный» the mark on ё. «что-то'» and «рука'-ка» are matched as whole hyphenated
    // words, so even a particle can carry the mark.
    file.write("за'мок\nмама\nтрёхэта'жный\nчто-то'\nрука'-ка\n");
    file.close();
    StressExceptions exceptions(folder.path());
    ASSERT_TRUE(exceptions.load());

    WordListSource source;
    StressMarker marker(source, &exceptions);
    EXPECT_EQ(marker.markText(u"Замок мама трёхэтажный что-то рука-ка рука"),
              QStringLiteral("За'мок мама трёхэта'жный что-то' рука'-ка рука'"));
    // A listed word is settled before the source is asked.
    EXPECT_FALSE(source.asked.contains(QStringLiteral("замок")));
}

} // namespace
} // namespace ruvo
