#include "conversion/conversion.h"
#include "conversion/literal_conversion.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using ruvo::convertToNotes;
using ruvo::defaultStripSet;
using ruvo::VowelTable;

namespace {

// The pause code comes from the table itself, so a test that changes the table needs no second
// argument.
QStringList convert(const QString &text, const VowelTable &table = VowelTable()) {
    return convertToNotes(text, defaultStripSet(), table, table.pauseCode()).toStringList();
}

// Opened without QIODevice::Text, so CR LF pairs reach the converter unchanged; read as bare LF
// they would give no pauses. EXPECT is used because ASSERT cannot stand in a function that returns
// a value. If the file does not open, the text is empty and the comparisons fail too.
QString samplePoem() {
    QFile file(QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(Conversion, SamplePoemGivesTheFortyFourEntries) {
    // The four verse lines have 11, 9, 11 and 9 vowels, and each line ends in a pause: 40 + 4 =
    // 44.
    const QStringList expected =
        QStringLiteral(
            "2E3 1A3 2G4 2A4 1E3 2G4 2E4 1G4 2A4 2D3 1G4 1P 2D3 1A4 2G4 2E3 1C3 2A3 2E3 1E3 2E3 1P "
            "2A4 1A4 2A3 2A4 1D4 2E3 2E3 1C3 2A3 2E3 1G4 1P 2D3 1D4 2D3 2G4 1E3 2A4 2D3 1E3 2E3 1P")
            .split(u' ');
    EXPECT_EQ(convert(samplePoem()), expected);
}

TEST(Conversion, StripSetHasTheFiftyNineCharacters) {
    const QString strip = defaultStripSet();
    EXPECT_EQ(strip.size(), 59);
    // The doubled percent sign counts twice in the 59, so the set holds at most 58 different
    // characters.
    EXPECT_EQ(strip.count(u'%'), 2);
    for (QChar kept : {u'\'', u'\r', u'\n', u'\t', u'а', u'ё', u'x', u'«', u'—', u'='})
        EXPECT_FALSE(strip.contains(kept)) << int(kept.unicode());
}

struct Case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char *name;
    // Read up to its terminating zero, so a case cannot contain U+0000.
    const char16_t *text;
    QStringList expected;
};

class ConversionCases : public ::testing::TestWithParam<Case> {};

TEST_P(ConversionCases, GiveTheirEntries) {
    EXPECT_EQ(convert(QString::fromUtf16(GetParam().text)), GetParam().expected);
}

// A code is written with its own CR LF, and the list is split at those. So "а\rа" becomes "2E3",
// CR LF, CR, "2E3", CR LF, and the lone CR opens the second entry. An apostrophe is judged after
// other characters are dropped: in "а—'" it ends up right after the vowel, while in "а\r\n'" the
// LF stands before it and it is dropped.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ConversionCases,
    ::testing::Values(
        Case{"empty", u"", {}}, Case{"noLineBreak", u"мама", {"2E3", "2E3"}},
        Case{"emptyLineBetween", u"мама\r\n\r\nпапа", {"2E3", "2E3", "1P", "1P", "2E3", "2E3"}},
        Case{"capitalYoStressed", u"Ё'", {"1D4"}},
        Case{"consonantBeforeApostrophe", u"ак'", {"1E3"}},
        Case{"digitsRemoved", u"а1 2о3", {"2E3", "2D3"}},
        Case{"loneCrStays", u"а\rа", {"2E3", "\r2E3"}},
        // what makes no note never stands in front of one: punctuation of real verse, Latin
        // letters, tabs, stray apostrophes
        Case{"apostropheWithoutVowel", u"'а", {"2E3"}}, Case{"secondApostrophe", u"а''", {"1E3"}},
        Case{"breakBetweenVowelAndApostrophe", u"а\r\n'", {"2E3", "1P"}},
        Case{"latinBeforeBreak", u"x\r\nаX", {"1P", "2E3"}}, Case{"strayAtEnd", u"а x\t«", {"2E3"}},
        Case{"latinCapitalsLowered", u"QА'", {"1E3"}},
        Case{"emDashAndExclamation", u"Да' — не'т!", {"1E3", "1G4"}},
        Case{"guillemetsBeforeBreak", u"«а'»\r\n", {"1E3", "1P"}},
        Case{"dashBetweenVowelAndMark", u"а—'", {"1E3"}},
        Case{"ellipsisAndSpaces", u"о…\u00A0\u2009о\r\n", {"2D3", "2D3", "1P"}},
        // digital texts: the combining acute accent is the stress mark, е + U+0308 is ё
        Case{"combiningAcute", u"ны\u0301не", {"1A3", "2G4"}},
        Case{"decomposedYo", u"е\u0308\u0301", {"1D4"}},
        Case{"capitalDecomposedYo", u"Е\u0308", {"2D4"}},
        Case{"acuteWithoutVowel", u"\u0301а", {"2E3"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Conversion, EmptyCodesDropTheirVowels) {
    VowelTable table;
    table.clearAll();
    // Empty stretches between two CR LF make no entry, so only the four pauses remain.
    EXPECT_EQ(convert(samplePoem(), table), QStringList({"1P", "1P", "1P", "1P"}));
}

TEST(Conversion, CodeHoldingItsOwnVowelIsInsertedOnce) {
    VowelTable table;
    // The pass for row 0 does not search its own insertions again, otherwise it would never end.
    table.setUnstressedCode(0, QStringLiteral("а"));
    EXPECT_EQ(convert(QStringLiteral("аа"), table), QStringList({"а", "а"}));
}

TEST(Conversion, LaterPassesSearchWhatEarlierOnesInserted) {
    VowelTable table;
    table.setStressedCode(0, QStringLiteral("'x"));  // "е" before it becomes stressed
    table.setUnstressedCode(9, QStringLiteral("о")); // row 9 comes after row 4: stays
    table.setUnstressedCode(1, QStringLiteral("я")); // row 9 turns it into its own code
    // The stressed pass of row 0 turns "еа'" into "е'x", and row 1 then finds "е'". The entries
    // are "1G4" and "x".
    EXPECT_EQ(convert(QStringLiteral("еа'"), table),
              ruvo::testing::literalConversion(QStringLiteral("еа'"), defaultStripSet(), table,
                                               table.pauseCode()));
    // Row 1 writes "я" and row 9 replaces it with "о". That leaves two CR LF in a row, whose empty
    // stretch is skipped.
    EXPECT_EQ(convert(QStringLiteral("е"), table), QStringList({"о"}));
}

// The real conversion against the literal steps on random texts and tables, odd tables
// included: codes with vowels, apostrophes, line breaks, or nothing at all.
TEST(Conversion, EqualsTheLiteralStepsOnRandomInput) {
    // The combining marks exercise the normal form: и + U+0306 composes to й, which is no vowel
    // and gives no note. U+0327 sorts before U+0308, so е still becomes ё with it in between.
    const QString textAlphabet =
        QStringLiteral("аеёиоуыэюяАЕЁИОУЫЭЮЯ'''\r\n\r\n  бвгкМНП;:,.-!?0123\"()%*&xQ\t«»—…=+#İ"
                       "\u0301\u0301\u0308\u0306\u0327\u00A0");
    const QString codeAlphabet = QStringLiteral("12 4CDEFGAB#P'аеяё\r\nx");
    // The fixed seed repeats the same rounds on every run, so a reported round can be reproduced.
    QRandomGenerator random(20261222);
    // Gives 0 to maxLength characters. One outside the BMP takes two code units, so the string can
    // be longer than maxLength.
    auto pick = [&](const QString &alphabet, int maxLength) {
        QString s;
        const int length = random.bounded(maxLength + 1);
        for (int i = 0; i < length; ++i) {
            if (random.bounded(40) == 0)
                s += QString::fromUtf16(u"\U0001F3B5"); // a character outside the BMP
            else
                s += alphabet.at(random.bounded(alphabet.size()));
        }
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        VowelTable table;
        // Odd rounds get random codes, even ones keep the default table. Every seventh round also
        // draws a pause code, which falls on both kinds: round 0 has the default table, round 7 a
        // random one.
        const bool oddTable = round % 2 == 1;
        if (oddTable) {
            for (int row = 0; row < VowelTable::kRowCount; ++row) {
                table.setStressedCode(row, pick(codeAlphabet, 4));
                table.setUnstressedCode(row, pick(codeAlphabet, 4));
            }
        }
        const QString pause = round % 7 == 0 ? pick(codeAlphabet, 3) : table.pauseCode();
        const QString text = pick(textAlphabet, 60);
        ASSERT_EQ(convertToNotes(text, defaultStripSet(), table, pause).toStringList(),
                  ruvo::testing::literalConversion(text, defaultStripSet(), table, pause))
            << "round " << round << " text " << text.toStdString();
    }
}

TEST(Conversion, StripSetWithCharacterOutsideTheBmp) {
    const QString strip = defaultStripSet() + QString::fromUtf16(u"\U0001F3B5");
    // The added character is a surrogate pair. Once both halves are gone the apostrophe follows
    // "а", hence the stressed 1E3.
    const QString text = QString::fromUtf16(u"а\U0001F3B5'о");
    VowelTable table;
    EXPECT_EQ(convertToNotes(text, strip, table, table.pauseCode()).toStringList(),
              QStringList({"1E3", "2D3"}));
}

TEST(Conversion, AcuteAccentGivesTheSameEntriesAsTheApostrophe) {
    const VowelTable table;
    auto entries = [&](const QString &text) {
        return convertToNotes(text, defaultStripSet(), table, table.pauseCode()).toStringList();
    };
    // Unicode has no single character for these Cyrillic vowels with an acute, so the normal form
    // leaves U+0301 in place to serve as the mark.
    EXPECT_EQ(entries(QString::fromUtf16(u"Как ны\u0301не сбира\u0301ется ве\u0301щий")),
              entries(QStringLiteral("Как ны'не сбира'ется ве'щий")));
}

TEST(Conversion, SourcesStayInPlaceWhenTheNormalFormIsShorter) {
    // е + U+0308 is one character of the normal form; the entries after it must still name
    // their places in the text as typed
    const QString text = QString::fromUtf16(u"е\u0308лка ны\u0301не\r\n");
    const VowelTable table;
    ruvo::EntrySources sources;
    const auto notes = convertToNotes(text, defaultStripSet(), table, table.pauseCode(), &sources);
    // This and the next ASSERT fix both sizes at five, which keeps the indexing below in range.
    ASSERT_EQ(notes.toStringList(), QStringList({"2D4", "2E3", "1A3", "2G4", "1P"}));
    ASSERT_EQ(static_cast<qsizetype>(sources.size()), notes.size());
    // Counted in code units of the typed text. In the normal form "а" would be at 3, but U+0308
    // takes a unit of its own, so it is at 4; U+0301 likewise holds index 8.
    const std::vector<qsizetype> expectedAt{0, 4, 7, 10, 11};
    for (size_t i = 0; i < expectedAt.size(); ++i)
        EXPECT_EQ(sources[i].at, expectedAt[i]) << "entry " << i;
    const ruvo::TextRange syllable = ruvo::syllableOf(text, sources[2]);
    EXPECT_EQ(text.mid(syllable.begin, syllable.end - syllable.begin),
              QString::fromUtf16(u"ны\u0301")); // the accent belongs to its syllable
}

TEST(Conversion, SourcesNameTheVowelAndItsSyllable) {
    const QString text = QStringLiteral("Как ны'не\r\nx");
    const VowelTable table;
    ruvo::EntrySources sources;
    const auto notes = convertToNotes(text, defaultStripSet(), table, table.pauseCode(), &sources);
    ASSERT_EQ(static_cast<qsizetype>(sources.size()), notes.size());
    auto syllable = [&](int i) {
        const ruvo::TextRange range = ruvo::syllableOf(text, sources[i]);
        return text.mid(range.begin, range.end - range.begin);
    };
    EXPECT_EQ(notes.toStringList(), QStringList({"2E3", "1A3", "2G4", "1P"}));
    EXPECT_EQ(sources[0].kind, ruvo::EntrySource::Vowel);
    EXPECT_EQ(syllable(0), QStringLiteral("Как")); // the word's last consonants join
    EXPECT_EQ(syllable(1), QStringLiteral("ны'"));
    EXPECT_EQ(syllable(2), QStringLiteral("не"));
    EXPECT_EQ(sources[3].kind, ruvo::EntrySource::LineBreak);
    // Points at the CR, and the syllable of a break is that CR alone. The "x" after it makes no
    // entry.
    EXPECT_EQ(sources[3].at, 9);
    EXPECT_EQ(syllable(3), QStringLiteral("\r"));
}

TEST(Conversion, EntryAtPositionIsTheSyllableTheCaretStandsOn) {
    // "Как ны'не, мой\r\nдруг": entries Как, ны', не, мой, the line break, друг, the pause
    const QString text = QStringLiteral("Как ны'не, мой\r\nдруг");
    const VowelTable table;
    ruvo::EntrySources sources;
    convertToNotes(text, defaultStripSet(), table, table.pauseCode(), &sources);
    const struct {
        qsizetype position;
        qsizetype entry;
    } cases[] = {
        {0, 0},   // before the word's first letter: on it
        {3, 0},   // after "Как": the caret still touches its last letter
        {4, 1},   // the consonant before the stressed vowel
        {6, 1},   // on the stress mark, which belongs to its vowel
        {7, 2},   // "не"
        {9, 2},   // after the comma's letter before it
        {10, -1}, // between the comma and the space: no syllable on either side
        {11, 3},  // "мой"
        {14, 3},  // at the CR, after "мой"
        {15, -1}, // between CR and LF: the line break sounds, but holds no syllable
        {16, 5},  // "друг"
        {20, 5},  // at the end of the text
        {21, -1}, // past it
    };
    for (const auto &c : cases)
        EXPECT_EQ(ruvo::entryAtPosition(text, sources, c.position), c.entry)
            << "position " << c.position;
}

TEST(Conversion, SourcesOfOddTablesAreUnknownButOnePerEntry) {
    VowelTable table;
    // Row 1 replaces each "е" that row 0 inserted, so an entry is no longer the work of a single
    // pass.
    table.setUnstressedCode(0, QStringLiteral("е"));
    ruvo::EntrySources sources;
    const auto notes = convertToNotes(QStringLiteral("ааа"), defaultStripSet(), table,
                                      table.pauseCode(), &sources);
    ASSERT_EQ(static_cast<qsizetype>(sources.size()), notes.size());
    EXPECT_EQ(sources[0].kind, ruvo::EntrySource::Unknown);
}
