// Scansion of hand-marked stanzas of the classics: one row per metre with each line's pattern,
// the stanza's feet, clausulae and rhyme scheme; the licences; the clausulae; prose.

#include "verse/scansion.h"

#include "support/printers.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

namespace ruvo::verse {
namespace {

// Knows no word: every stress of these stanzas comes from their own marks.
class NoWords final : public StressSource {
public:
    // Gives nothing for words of one vowel either. The unmarked "мог" of the first stanza, which
    // has a + in its expected pattern, therefore gets its stress from the reader.
    std::optional<int> stressedVowel(const QString &) override { return std::nullopt; }
};

// Shortens each line's clausula to the first letter of its id, so a stanza of feminine and
// masculine lines in turn reads "fmfm". The ids must not be empty, as front() needs a character.
QString clausulae(const Stanza &stanza) {
    QString letters;
    for (const VerseLine &line : stanza.lines)
        letters.append(clausulaId(line.clausula).front());
    return letters;
}

// Puts the line patterns in the form of the table's last column, so one comparison covers the
// stanza and a failure prints it whole.
QString patterns(const Stanza &stanza) {
    QStringList all;
    for (const VerseLine &line : stanza.lines)
        all.append(line.pattern);
    return all.join(u' ');
}

// One stanza with the reading expected of it. The pointers refer to string literals, so rows can
// be copied freely; patterns may be null, and then they are not compared.
struct StanzaCase {
    // Becomes the end of the test's name in gtest, so it must be unique in the table and free of
    // spaces and punctuation.
    const char *name;
    const char16_t *text;
    Metre metre;
    int feet; // -1: lines differ
    const char16_t *rhyme;
    const char16_t *clausulae; // m f d h, one a line
    const char16_t *patterns;  // one a line, space-separated
};

// The rows also show where marks and metre part. In the anapest, "Э'тот сто'н у нас пе'сней
// зовё'тся" has strong places 2, 5 and 8, yet its marked first vowel stays stressed: +-+--+--+-.
// In the dolnik the gaps between stresses vary between one and two syllables, as in -+-+--+-. One
// row uses the combining acute in place of the apostrophe and must read the same way.
const StanzaCase kStanzas[] = {
    {"IambOneginWithPyrrhicAndHypermetricMonosyllable",
     u"Мой дя'дя са'мых че'стных пра'вил,\n"
     u"Когда' не в шу'тку занемо'г,\n"
     u"Он уважа'ть себя' заста'вил\n"
     u"И лу'чше вы'думать не мог.",
     Metre::Iamb, 4, u"abab", u"fmfm", u"-+-+-+-+- -+-+---+ ---+-+-+- -+-+---+"},
    {"IambPoltavaCoupletsAndSpondees",
     u"Швед, ру'сский — ко'лет, ру'бит, ре'жет.\n"
     u"Бой бараба'нный, кли'ки, скре'жет,\n"
     u"Гром пу'шек, то'пот, ржа'нье, сто'н,\n"
     u"И сме'рть и а'д со всех сторо'н.",
     Metre::Iamb, 4, u"aabb", u"ffmm", u"-+-+-+-+- ---+-+-+- -+-+-+-+ -+-+-+-+"},
    {"TrocheeWinterEvening",
     u"Бу'ря мгло'ю не'бо кро'ет,\n"
     u"Ви'хри сне'жные крутя';\n"
     u"То, как зве'рь, она' заво'ет,\n"
     u"То запла'чет, как дитя'.",
     Metre::Trochee, 4, u"abab", u"fmfm", u"+-+-+-+- +-+---+ +-+-+-+- +-+-+-+"},
    {"DactylLermontovCloudsWithInexactRhyme",
     u"Ту'чки небе'сные, ве'чные стра'нники!\n"
     u"Сте'пью лазу'рною, це'пью жемчу'жною\n"
     u"Мчи'тесь вы, бу'дто как я' же, изга'нники\n"
     u"С ми'лого се'вера в сто'рону ю'жную.",
     Metre::Dactyl, 4, u"abab", u"dddd", u"+--+--+--+-- +--+--+--+-- +--+--+--+-- +--+--+--+--"},
    {"AmphibrachNekrasovFrost",
     u"Не ве'тер бушу'ет над бо'ром,\n"
     u"Не с гор побежа'ли ручьи',\n"
     u"Моро'з-воево'да дозо'ром\n"
     u"Обхо'дит владе'нья свои'.",
     Metre::Amphibrach, 3, u"abab", u"fmfm", u"-+--+--+- -+--+--+ -+--+--+- -+--+--+"},
    {"AmphibrachSamplePoemInAcutes",
     u"Как ны́не сбира́ется ве́щий Оле́г\n"
     u"Отмсти́ть неразу́мным хаза́рам.\n"
     u"Их ни́вы и сё́ла за бу́йный набе́г\n"
     u"Обрё́к он меча́м и пожа́рам.",
     Metre::Amphibrach, -1, u"abab", u"mfmf", u"-+--+--+--+ -+--+--+- -+--+--+--+ -+--+--+-"},
    {"AnapestNekrasovVolgaWithStressOffTheMetre",
     u"Выдь на Во'лгу: чей сто'н раздаё'тся\n"
     u"Над вели'кою ру'сской реко'й?\n"
     u"Э'тот сто'н у нас пе'сней зовё'тся —\n"
     u"То бурла'ки иду'т бечево'й!",
     Metre::Anapest, 3, u"abab", u"fmfm", u"--+--+--+- --+--+--+ +-+--+--+- --+--+--+"},
    {"DolnikBlokDarkTemples",
     u"Вхожу' я в тё'мные хра'мы,\n"
     u"Соверша'ю бе'дный обря'д.\n"
     u"Там жду' я Прекра'сной Да'мы\n"
     u"В мерца'ньи кра'сных лампа'д.",
     Metre::Dolnik, 3, u"abab", u"fmfm", u"-+-+--+- --+-+--+ -+--+-+- -+-+--+"},
    {"ProseIsUnknown",
     u"Вчера' я ходи'л в магази'н за хле'бом и молоко'м, но магази'н был закры'т на учё'т.\n"
     u"Пришло'сь возвраща'ться домо'й пешко'м по доро'ге, кото'рую ремонти'руют уже' тре'тий "
     u"ме'сяц.\n"
     u"Пото'м позвони'л сосе'д и сказа'л, что за'втра в райо'не отключа'т горя'чую во'ду.",
     Metre::Unknown, -1, u"abc", u"mff", nullptr},
};

// Holds no state; it only ties the table's row type to the test below, which gtest runs once for
// each row.
class ScansionTable : public testing::TestWithParam<StanzaCase> {};

TEST_P(ScansionTable, MetreFeetRhymeClausulaeAndPatterns) {
    const StanzaCase &row = GetParam();
    NoWords source;
    VerseReader reader(source);
    const QList<Stanza> stanzas = reader.read(QString::fromUtf16(row.text));
    // No text in the table has a blank line, so each must give exactly one stanza; the check also
    // guards front() below.
    ASSERT_EQ(stanzas.size(), 1);
    const Stanza &stanza = stanzas.front();
    // Compared by id rather than by enum value, and with the patterns added, so that a failure
    // shows what was read.
    EXPECT_EQ(metreId(stanza.metre), metreId(row.metre)) << patterns(stanza).toStdString();
    // Lines of different length leave the stanza's feet empty, which value_or turns into the
    // table's -1. For prose the feet are not compared at all.
    if (row.metre != Metre::Unknown)
        EXPECT_EQ(stanza.feet.value_or(-1), row.feet);
    EXPECT_EQ(stanza.rhyme, QString::fromUtf16(row.rhyme));
    EXPECT_EQ(clausulae(stanza), QString::fromUtf16(row.clausulae));
    // Null only in the prose row, where the line patterns are left open.
    if (row.patterns)
        EXPECT_EQ(patterns(stanza), QString::fromUtf16(row.patterns));
}

// Names each run after its row, such as
// "Classics/ScansionTable.MetreFeetRhymeClausulaeAndPatterns/ProseIsUnknown", in place of a bare
// index.
INSTANTIATE_TEST_SUITE_P(Classics, ScansionTable, testing::ValuesIn(kStanzas),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Scansion, SamplePoemIsOneAmphibrachStanzaOfFourAndThreeFeet) {
    QFile file(QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    NoWords source;
    VerseReader reader(source);
    const QList<Stanza> stanzas = reader.read(QString::fromUtf8(file.readAll()));
    ASSERT_EQ(stanzas.size(), 1);
    EXPECT_EQ(stanzas.front().metre, Metre::Amphibrach);
    // The stanza has one number of feet only when its lines agree. Here they have 4, 3, 4 and 3,
    // so it is empty and the numbers are checked line by line.
    EXPECT_FALSE(stanzas.front().feet.has_value());
    EXPECT_EQ(stanzas.front().rhyme, u"abab");
    QList<int> feet;
    for (const VerseLine &line : stanzas.front().lines)
        feet.append(line.feet);
    EXPECT_EQ(feet, (QList<int>{4, 3, 4, 3}));
    EXPECT_EQ(clausulae(stanzas.front()), u"mfmf");
    // Empty feet appear in the summary as "разностопный", where an even stanza would show a
    // number.
    EXPECT_EQ(stanzaSummary(stanzas.front()), u"амфибрахий, разностопный; рифма abab");
}

TEST(Scansion, StanzasAreSplitByBlankLinesAndLinesWithoutVowelsBelongToNone) {
    NoWords source;
    VerseReader reader(source);
    // The text mixes all three line breaks, "\r\n", "\r" and "\n". The asterisks stand right above
    // the first verse line yet do not count as a line, and the line of two spaces is as blank as
    // the empty one after it; the two together make a single break.
    const QList<Stanza> stanzas = reader.read(u"* * *\r\n"
                                              u"Бу'ря мгло'ю не'бо кро'ет,\r\n"
                                              u"Ви'хри сне'жные крутя';\r\n"
                                              u"  \r\n"
                                              u"\r\n"
                                              u"Не ве'тер бушу'ет над бо'ром,\r"
                                              u"Не с гор побежа'ли ручьи',\n");
    ASSERT_EQ(stanzas.size(), 2);
    EXPECT_EQ(stanzas.at(0).metre, Metre::Trochee);
    EXPECT_EQ(stanzas.at(0).lines.size(), 2);
    // The first line is the verse, not the asterisks, and it is kept without its line break.
    EXPECT_EQ(stanzas.at(0).lines.front().text, u"Бу'ря мгло'ю не'бо кро'ет,");
    EXPECT_EQ(stanzas.at(1).metre, Metre::Amphibrach);
    EXPECT_EQ(stanzas.at(1).lines.size(), 2);
    // "кро'ет" and "крутя'" do not rhyme, so two lines get two letters.
    EXPECT_EQ(stanzaSummary(stanzas.at(0)), u"хорей, 4 стопы; рифма ab");
}

TEST(Scansion, StressesCountVowelsOfTheLineAndShowAsAcutes) {
    NoWords source;
    VerseReader reader(source);
    const QList<Stanza> stanzas = reader.read(u"Мой дя'дя са'мых че'стных пра'вил");
    ASSERT_EQ(stanzas.size(), 1);
    const VerseLine &line = stanzas.front().lines.front();
    EXPECT_EQ(line.syllables, 9);
    // Indices count vowels from zero: "Мой" is 0, "дя'" 1, "са'" 3, "че'" 5 and "пра'" 7. The
    // unmarked "Мой" stands on a weak place and stays out of the list.
    EXPECT_EQ(line.stresses, (QList<int>{1, 3, 5, 7}));
    // The apostrophes give way to combining acutes, each placed after its vowel, so the result has
    // no second kind of mark.
    EXPECT_EQ(accentedLine(line.text, line.stresses), u"Мой дя́дя са́мых че́стных пра́вил");
}

struct ClausulaCase {
    const char16_t *line;
    Clausula clausula;
};

TEST(Scansion, ClausulaCountsSyllablesAfterTheLastStress) {
    // None, one, two, and more than two syllables after the last stress. "стра'нники" has two
    // after it, "ка'рабкающиеся" six, and the last class takes any number from three up. In the
    // first line "мог" has no mark, and masculine is right only if the reader stresses it.
    const ClausulaCase cases[] = {
        {u"И лу'чше вы'думать не мог", Clausula::Masculine},
        {u"Бу'ря мгло'ю не'бо кро'ет", Clausula::Feminine},
        {u"Ту'чки небе'сные, ве'чные стра'нники", Clausula::Dactylic},
        {u"По кру'че ка'рабкающиеся", Clausula::Hyperdactylic},
    };
    NoWords source;
    VerseReader reader(source);
    for (const ClausulaCase &row : cases) {
        const QList<Stanza> stanzas = reader.read(QString::fromUtf16(row.line));
        ASSERT_EQ(stanzas.size(), 1);
        EXPECT_EQ(clausulaId(stanzas.front().lines.front().clausula), clausulaId(row.clausula))
            << QString::fromUtf16(row.line).toStdString();
    }
}

// Two line ends and what each comparison should say of them. The stress is an index over the
// string's own vowels from zero: in "раздаётся" they are "а", "а", "ё" and "я", so 2 means "ё".
struct RhymeCase {
    const char16_t *a; // the line's letters, then its stressed vowel
    int aStress;
    const char16_t *b;
    int bStress;
    // A pair that rhymes exactly also counts as inexact in this table, so true followed by false
    // does not occur.
    bool exact;
    bool inexact;
};

TEST(Rhyme, ComparedBySoundNotByLetters) {
    // When nothing follows the stressed vowel, the consonant before it decides: "ты" and "красоты"
    // share the "т" and rhyme exactly, "ты" and "мы" only inexactly. Otherwise the sounds from the
    // vowel on are compared, so "плод" and "пот" match, the final "д" being heard as "т".
    // Different stressed vowels rule out both kinds, as in "сад" and "сады".
    const RhymeCase cases[] = {
        {u"ты", 0, u"красоты", 2, true, true},             // open, its consonant
        {u"мгновенье", 1, u"виденье", 1, true, true},      // softness, reduced vowels
        {u"плачу", 0, u"охваченный", 1, false, true},      // inexact: the same vowel and ч
        {u"ёлка", 0, u"полка", 0, true, true},             // ё and о
        {u"плод", 0, u"пот", 0, true, true},               // final devoicing
        {u"мой", 0, u"покой", 1, true, true},              // й
        {u"милый", 0, u"силы", 0, false, true},            // a final й dropped
        {u"рана", 0, u"рано", 0, true, true},              // reduced unstressed vowels
        {u"раздаётся", 2, u"зовётся", 1, true, true},      // тс and ц
        {u"моя", 1, u"твоя", 1, true, true},               // я after a vowel: йа
        {u"кровь", 0, u"любовь", 1, true, true},           // the soft sign
        {u"раскалённой", 2, u"вселенной", 1, false, true}, // ё read as е in older verse
        {u"ночь", 0, u"день", 0, false, false},
        {u"ты", 0, u"мы", 0, false, true}, // open, other consonants
        {u"дом", 0, u"дым", 0, false, false},
        {u"сад", 0, u"сады", 1, false, false}, // stressed vowels differ
    };
    for (const RhymeCase &row : cases) {
        const RhymeSound a = rhymeSound(QString::fromUtf16(row.a), row.aStress);
        const RhymeSound b = rhymeSound(QString::fromUtf16(row.b), row.bStress);
        // The loop gives the rows no names, so the pair of words goes into the message of a failed
        // check.
        const std::string pair = QString::fromUtf16(row.a).toStdString() + " / " +
                                 QString::fromUtf16(row.b).toStdString();
        EXPECT_EQ(rhymesExactly(a, b), row.exact) << pair;
        EXPECT_EQ(rhymesInexactly(a, b), row.inexact) << pair;
    }
}

TEST(Rhyme, SchemesCrossedCoupletAndEnclosing) {
    // Turns line ends, each with its stressed vowel, into sounds and returns the scheme, one
    // letter a line.
    const auto scheme = [](std::initializer_list<std::pair<const char16_t *, int>> ends) {
        QList<RhymeSound> sounds;
        for (const auto &[letters, stress] : ends)
            sounds.append(rhymeSound(QString::fromUtf16(letters), stress));
        return rhymeScheme(sounds);
    };
    // A new letter is given at each end that rhymes with no earlier one: "ночь" a, "день" b, then
    // "тень" b again and "прочь" back to a.
    EXPECT_EQ(scheme({{u"ночь", 0}, {u"день", 0}, {u"тень", 0}, {u"прочь", 0}}), u"abba");
    EXPECT_EQ(scheme({{u"ночь", 0}, {u"прочь", 0}, {u"день", 0}, {u"тень", 0}}), u"aabb");
    EXPECT_EQ(scheme({{u"ночь", 0}, {u"день", 0}, {u"прочь", 0}, {u"тень", 0}}), u"abab");
    // an inexact rhyme pairs with a line still alone, not with a pair already made
    EXPECT_EQ(scheme({{u"плачу", 0}, {u"сдачу", 0}, {u"охваченный", 1}}), u"aab");
    // With "сдачу" gone, "плачу" is still alone when "охваченный" comes, so the inexact rhyme is
    // accepted across the line between them. In the case above the exact pair had already taken
    // "плачу", and the third line got its own letter.
    EXPECT_EQ(scheme({{u"плачу", 0}, {u"ночь", 0}, {u"охваченный", 1}}), u"aba");
    EXPECT_EQ(scheme({{u"ночь", 0}, {u"дом", 0}, {u"сад", 0}}), u"abc");
}

} // namespace
} // namespace ruvo::verse

namespace ruvo::verse {
namespace {

// Any text: letters of several scripts, marks where they may and may not stand, combining
// characters, every kind of line break. The reading ends, and the marks it adds are
// apostrophes only, right after vowels, the rest of the text unchanged.
TEST(Scansion, AnyTextIsReadAndMarkedWithoutChangingIt) {
    // The combining diaeresis and breve let "ё" and "й" also arise as two characters, and "\r" and
    // "\n" can meet by chance or come apart.
    const QString alphabet = QString::fromUtf16(u"аеёиоуыэюяАЕЁИОУЫЭЮЯбвгджзйклмнпрстфхцчшщъь"
                                                u"  '\u0301\u0308\u0306-—,.!?іїђabc\r\n\n\r\t");
    // A fixed seed makes the 300 texts the same in every run, so a failure can be repeated.
    quint32 state = 20270105;
    const auto next = [&state](quint32 bound) {
        // Unsigned arithmetic wraps at 32 bits, which this kind of generator relies on; a signed
        // type would overflow with undefined behaviour.
        state = state * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after short periods, so eight are shifted
        // out. The result runs from 0 to bound - 1, and bound must not be zero.
        return (state >> 8) % bound;
    };
    NoWords source;
    VerseReader reader(source);
    for (int round = 0; round < 300; ++round) {
        QString text;
        // From 0 to 399 characters, so an empty text can come up as well.
        const quint32 length = next(400);
        for (quint32 i = 0; i < length; ++i)
            text.append(alphabet.at(next(quint32(alphabet.size()))));
        const QList<Stanza> stanzas = reader.read(text);
        for (const Stanza &stanza : stanzas) {
            // One rhyme letter for each line, even where nothing rhymes.
            EXPECT_EQ(stanza.rhyme.size(), stanza.lines.size());
            for (const VerseLine &line : stanza.lines) {
                // One sign for each syllable; a stress index outside the line, checked next, would
                // have no place in the pattern.
                EXPECT_EQ(line.pattern.size(), line.syllables);
                for (const int s : line.stresses)
                    EXPECT_TRUE(s >= 0 && s < line.syllables) << text.toStdString();
            }
        }
        const QString marked = reader.markText(text);
        // Apostrophes are taken from both sides, because the random text has some of its own. What
        // is left must match character for character, line breaks and combining marks included.
        EXPECT_EQ(QString(marked).remove(u'\''), QString(text).remove(u'\'')) << text.toStdString();
    }
}

} // namespace
} // namespace ruvo::verse

namespace ruvo::verse {
namespace {

// Flattens each stanza into one string of its summary, then each line's text and pattern, so that
// two readings compare as lists. The line texts are included because a cut in the wrong place
// could otherwise leave the metre and the scheme looking right.
QStringList summaries(const QList<Stanza> &stanzas) {
    QStringList all;
    for (const Stanza &stanza : stanzas) {
        QStringList lines;
        for (const VerseLine &line : stanza.lines)
            lines.append(line.text + u' ' + line.pattern);
        all.append(stanzaSummary(stanza) + QStringLiteral(": ") +
                   lines.join(QStringLiteral(" / ")));
    }
    return all;
}

TEST(Scansion, APoemReadInPartsCutBetweenStanzasReadsAsAWhole) {
    // Three separators of different kinds give four stanzas. The "\r" after the tab and the "\n"
    // of the next literal meet to form one "\r\n", a pair that a cut could also fall into.
    const QString poem =
        QString::fromUtf16(u"Бу'ря мгло'ю не'бо кро'ет,\r\nВи'хри сне'жные крутя';\r\n"
                           u"\r\n"
                           u"Не ве'тер бушу'ет над бо'ром,\rНе с гор побежа'ли ручьи',\r"
                           u" \t\r"
                           u"\n"
                           u"Мой дя'дя са'мых че'стных пра'вил,\nКогда' не в шу'тку занемо'г,\n"
                           u"\n\n"
                           u"Швед, ру'сский — ко'лет, ру'бит, ре'жет.\n");
    NoWords source;
    VerseReader reader(source);
    const QStringList whole = summaries(reader.read(poem));
    ASSERT_EQ(whole.size(), 4);
    // Tries each part length from one character, where cuts come as early as they can, up to the
    // whole poem, which is read in one go.
    for (qsizetype part = 1; part <= poem.size(); ++part) {
        QList<Stanza> stanzas;
        for (qsizetype begin = 0; begin < poem.size();) {
            // The wished length is only a lower limit, and the cut moves on to a break between
            // stanzas. begin + part may lie past the poem's end, while the result must not, as
            // sliced() needs a range inside the text.
            const qsizetype end = nextStanzaBreak(poem, begin + part);
            // Each step has to move forward; an end equal to begin would keep the loop going for
            // ever.
            ASSERT_GT(end, begin);
            // The view copies no text and begins where the last part ended, so the parts cover the
            // poem without gap or overlap, and the collected stanzas keep its order.
            stanzas.append(reader.read(QStringView(poem).sliced(begin, end - begin)));
            begin = end;
        }
        EXPECT_EQ(summaries(stanzas), whole) << "parts of " << part;
    }
}

} // namespace
} // namespace ruvo::verse
