/*
 * Turns a line of verse into words with syllable positions and a degree of certainty about their
 * stress. Text is walked in units, a character plus the combining marks after it, so composed and
 * decomposed spellings count alike. WordReader::read splits the line and numbers the syllables,
 * while readWord settles a word by the first source that answers, which makes the order of its
 * checks the order of authority. The marker's output goes back through vowelMarks, so automatic
 * and handwritten stresses share the same 0-based vowel indices.
 */
#include "verse/verse_words.h"

#include "conversion/stress_exceptions.h"
#include "conversion/stress_marks.h"

#include <QHash>

namespace ruvo::verse {

namespace {

// The two stress signs are met differently: U+0301 is a combining mark and falls inside its
// vowel's unit, while the apostrophe is an ordinary character and forms the next unit.
constexpr QChar kApostrophe = u'\'';
constexpr QChar kAcute = QChar(0x0301);

// A letter as it is read: normal form C without the stress accent, small.
QChar readLetter(QStringView unit) {
    if (unit.size() == 1)
        return unit.front().toLower();
    QString letter;
    for (const QChar c : unit) {
        if (c != kAcute)
            letter.append(c);
    }
    // Composing turns е + U+0308 into the single letter ё; without it front() would return a plain
    // е.
    letter = letter.normalized(QString::NormalizationForm_C).toLower();
    // A unit made of nothing but accents leaves an empty string, on which front() must not be
    // called; callers get a null QChar.
    return letter.isEmpty() ? QChar() : letter.front();
}

// Builds the lookup key for exceptions, clitics and homographs: "За'мок" becomes "замок". Hyphens
// stay in, because readWord tests for them.
QString bareLower(QStringView word) {
    QString bare;
    bare.reserve(word.size());
    for (qsizetype at = 0; at < word.size();) {
        qsizetype end = at + 1;
        while (end < word.size() && word[end].isMark())
            ++end;
        const QChar letter = readLetter(word.sliced(at, end - at));
        if (letter != kApostrophe && !letter.isNull())
            bare.append(letter);
        at = end;
    }
    return bare;
}

// Built once, on the first call. Keys must be in the form bareLower gives, and values are 0-based
// vowel indices: "дорогой" {2, 1} is дорого'й, then доро'гой.
const QHash<QString, QList<int>> &homographTable() {
    // Each entry lists the readings of the word, the more frequent in verse first.
    static const QHash<QString, QList<int>> table = {
        {QStringLiteral("замок"), {0, 1}},   {QStringLiteral("замки"), {0, 1}},
        {QStringLiteral("мука"), {0, 1}},    {QStringLiteral("муки"), {0, 1}},
        {QStringLiteral("атлас"), {0, 1}},   {QStringLiteral("орган"), {1, 0}},
        {QStringLiteral("плачу"), {0, 1}},   {QStringLiteral("парить"), {1, 0}},
        {QStringLiteral("хлопок"), {0, 1}},  {QStringLiteral("белки"), {1, 0}},
        {QStringLiteral("дорогой"), {2, 1}}, {QStringLiteral("руки"), {0, 1}},
        {QStringLiteral("воды"), {0, 1}},    {QStringLiteral("стены"), {0, 1}},
        {QStringLiteral("полки"), {0, 1}},   {QStringLiteral("писать"), {1, 0}},
        {QStringLiteral("духи"), {1, 0}},    {QStringLiteral("горе"), {0, 1}},
        {QStringLiteral("травы"), {0, 1}},   {QStringLiteral("зимы"), {0, 1}},
        {QStringLiteral("волны"), {0, 1}},   {QStringLiteral("реки"), {0, 1}},
        {QStringLiteral("слова"), {1, 0}},   {QStringLiteral("стрелы"), {0, 1}},
        {QStringLiteral("уже"), {1, 0}},     {QStringLiteral("села"), {0, 1}},
        {QStringLiteral("слезы"), {0, 1}},   {QStringLiteral("звезды"), {0, 1}},
        {QStringLiteral("сестры"), {0, 1}},  {QStringLiteral("озера"), {1, 2}},
        {QStringLiteral("берега"), {2, 0}},  {QStringLiteral("леса"), {1, 0}},
        {QStringLiteral("города"), {2, 0}},  {QStringLiteral("дома"), {1, 0}},
        {QStringLiteral("окна"), {0, 1}},    {QStringLiteral("моря"), {1, 0}},
        {QStringLiteral("поля"), {1, 0}},    {QStringLiteral("снега"), {1, 0}},
        {QStringLiteral("сорока"), {1, 2}},  {QStringLiteral("хаос"), {0, 1}},
        {QStringLiteral("жерло"), {1, 0}},   {QStringLiteral("стрелки"), {0, 1}},
        {QStringLiteral("кружки"), {0, 1}},  {QStringLiteral("острота"), {2, 0}},
        {QStringLiteral("узнаю"), {2, 1}},   {QStringLiteral("видно"), {0, 1}},
        {QStringLiteral("много"), {0, 1}},   {QStringLiteral("мою"), {1, 0}},
        {QStringLiteral("ели"), {0, 1}},
    };
    return table;
}

VerseWord readingsFrom(QList<int> readings, int syllables) {
    VerseWord word;
    word.syllables = syllables;
    // The size is read before the list is moved from below.
    word.kind = readings.size() > 1 ? StressKind::Ambiguous : StressKind::Certain;
    word.stresses = std::move(readings);
    return word;
}

} // namespace

VowelMarks vowelMarks(QStringView text) {
    VowelMarks marks;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = at + 1;
        while (end < text.size() && text[end].isMark())
            ++end;
        const QStringView unit = text.sliced(at, end - at);
        if (isRussianVowel(readLetter(unit))) {
            const bool acute = unit.contains(kAcute);
            // `end` is already past the combining marks, so the apostrophe is found after a
            // decomposed vowel too. In "за'мок" the count is 2 and marked is {0}.
            const bool apostrophe = end < text.size() && text[end] == kApostrophe;
            if (acute || apostrophe)
                marks.marked.append(marks.count);
            ++marks.count;
        }
        at = end;
    }
    return marks;
}

QList<int> homographReadings(QStringView lowerWord) {
    const auto &table = homographTable();
    const auto found = table.constFind(lowerWord.toString());
    return found == table.cend() || found->size() < 2 ? QList<int>{} : *found;
}

WordReader::WordReader(StressMarker &marker, const StressExceptions *exceptions)
    : m_marker(marker), m_exceptions(exceptions) {}

VerseWord WordReader::readWord(QStringView text) const {
    const VowelMarks marks = vowelMarks(text);
    VerseWord word;
    word.syllables = marks.count;
    if (marks.count == 0)
        return word;
    // Comes before the one-syllable check, so a marked clitic is Certain as well.
    if (!marks.marked.isEmpty()) {
        word.kind = StressKind::Certain;
        word.stresses = marks.marked;
        word.marked = true;
        return word;
    }
    const QString lower = bareLower(text);
    // Also ahead of the one-syllable check, so an entry can give a clitic a stress. An entry
    // without vowels means the word is deliberately unstressed.
    if (m_exceptions) {
        if (const StressException *entry = m_exceptions->find(lower)) {
            word.kind = entry->vowels.isEmpty() ? StressKind::Unstressed : StressKind::Certain;
            word.stresses = entry->vowels;
            return word;
        }
    }
    // `stresses` stays empty for both kinds; only `kind` tells them apart.
    if (marks.count == 1) {
        word.kind = isCliticWord(lower) ? StressKind::Unstressed : StressKind::Monosyllable;
        return word;
    }
    const QList<int> automatic = vowelMarks(m_marker.markWord(text)).marked;
    if (QList<int> readings = homographReadings(lower); !readings.isEmpty()) {
        // the stress source's reading first: the one kept where no metre decides
        if (automatic.size() == 1 && readings.contains(automatic.front()))
            readings.move(readings.indexOf(automatic.front()), 0);
        return readingsFrom(std::move(readings), marks.count);
    }
    if (!automatic.isEmpty()) {
        word.kind = StressKind::Certain;
        word.stresses = automatic;
        word.probable = automatic.size() == 1 && !lower.contains(u'ё') && !lower.contains(u'-');
        // The size test must come first, as it guards the index size - 2.
        word.endsInTwoVowels = lower.size() >= 2 && isRussianVowel(lower.back()) &&
                               isRussianVowel(lower.at(lower.size() - 2));
        return word;
    }
    // The syllable count is kept, so the words after it are still numbered correctly.
    if (lower.contains(u'-'))
        return word; // parts that lean on each other, unstressed as the marker left them
    // a word no source knows: any of its vowels, as the metre wants, the likelier first (the
    // next to last, the last, then on towards the first)
    QList<int> every{marks.count - 2, marks.count - 1};
    // Five vowels give 3, 4, 2, 1, 0; two give 0, 1 and skip the loop. Counts of 0 and 1 have
    // returned earlier, so no index is negative.
    for (int vowel = marks.count - 3; vowel >= 0; --vowel)
        every.append(vowel);
    return readingsFrom(std::move(every), marks.count);
}

QList<VerseWord> WordReader::read(QStringView line) const {
    QList<VerseWord> words;
    int syllable = 0;
    for (const WordSpan &span : findWords(line)) {
        VerseWord word = readWord(line.sliced(span.begin, span.end - span.begin));
        word.begin = span.begin;
        word.end = span.end;
        // Taken before the word's own syllables are added: words of 1, 2 and 2 vowels start at 0,
        // 1 and 3. A word without vowels adds nothing and shares its index with the next.
        word.firstSyllable = syllable;
        syllable += word.syllables;
        words.append(std::move(word));
    }
    return words;
}

} // namespace ruvo::verse
