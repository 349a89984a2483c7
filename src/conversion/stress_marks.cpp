#include "conversion/stress_marks.h"

#include "conversion/stress_exceptions.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace ruvo {

namespace {

constexpr QChar kMark = u'\'';
constexpr QChar kCombiningAcute = QChar(0x0301);

bool isCyrillicLetter(QChar c) {
    return c.isLetter() && c.script() == QChar::Script_Cyrillic;
}

bool isRussianLetter(QChar c) {
    return (c >= u'а' && c <= u'я') || c == u'ё';
}

// Particles written after a hyphen that lean on the word before them.
bool isHyphenEnclitic(QStringView part) {
    static const QStringView kParticles[] = {u"то", u"либо", u"нибудь", u"ка", u"таки", u"тка"};
    return std::find(std::begin(kParticles), std::end(kParticles), part) != std::end(kParticles);
}

// Parts written before a hyphen that lean on the part after them ("кое-где", "по-русски").
bool isHyphenProclitic(QStringView part) {
    return part == u"кое" || part == u"кой" || isCliticWord(part);
}

bool alreadyMarked(QStringView word) {
    return word.contains(kMark) || word.contains(kCombiningAcute);
}

bool onlyRussianLetters(const QString &lowerWord) {
    return std::all_of(lowerWord.begin(), lowerWord.end(),
                       [](QChar c) { return isRussianLetter(c) || c == u'-'; });
}

std::optional<int> firstYoVowel(const QString &lowerWord) {
    int index = -1;
    for (const QChar c : lowerWord) {
        if (!isRussianVowel(c))
            continue;
        ++index;
        if (c == u'ё')
            return index;
    }
    return std::nullopt;
}

// Whether the character before `at` lets a mark or a hyphen continue the word.
bool continuesWord(QStringView text, qsizetype at) {
    const QChar before = text[at - 1];
    return isCyrillicLetter(before) || before.isMark() ||
           (before == kMark && at >= 2 && isCyrillicLetter(text[at - 2]));
}

// Whether the character at `at` (after the first letter of a word) still belongs to it:
// a letter, an accent, a mark right after a letter, or a hyphen between letters.
bool belongsToWord(QStringView text, qsizetype at) {
    const QChar c = text[at];
    if (isCyrillicLetter(c))
        return true;
    const QChar before = text[at - 1];
    // a combining mark (the acute stress accent, the diaeresis of a decomposed ё) goes with
    // its letter
    if (c.isMark())
        return isCyrillicLetter(before) || before.isMark();
    if (c == kMark)
        return isCyrillicLetter(before) || before.isMark();
    return c == u'-' && at + 1 < text.size() && isCyrillicLetter(text[at + 1]) &&
           continuesWord(text, at);
}

qsizetype wordEnd(QStringView text, qsizetype begin) {
    qsizetype at = begin + 1;
    while (at < text.size() && belongsToWord(text, at))
        ++at;
    return at;
}

} // namespace

bool isRussianVowel(QChar c) {
    static constexpr std::u16string_view kVowels = u"аеёиоуыэюя";
    return kVowels.find(c.unicode()) != std::u16string_view::npos;
}

int vowelCount(QStringView lowerWord) {
    return static_cast<int>(std::count_if(lowerWord.begin(), lowerWord.end(), isRussianVowel));
}

bool isCliticWord(QStringView lowerWord) {
    // Prepositions, conjunctions and particles of one syllable that are said together with
    // the next word (or, for the particles, the previous one) under its stress.
    static const QStringView kClitics[] = {
        u"и",   u"а",    u"но", u"иль", u"в",  u"во",  u"на", u"над", u"под",  u"подо",
        u"по",  u"за",   u"из", u"изо", u"от", u"ото", u"до", u"без", u"безо", u"при",
        u"про", u"к",    u"ко", u"с",   u"со", u"у",   u"о",  u"об",  u"обо",  u"для",
        u"меж", u"чрез", u"не", u"ни",  u"бы", u"б",   u"же", u"ж",   u"ли",   u"ль"};
    return std::find(std::begin(kClitics), std::end(kClitics), lowerWord) != std::end(kClitics);
}

QList<WordSpan> findWords(QStringView text) {
    QList<WordSpan> words;
    qsizetype at = 0;
    while (at < text.size()) {
        if (!isCyrillicLetter(text[at])) {
            ++at;
            continue;
        }
        const qsizetype end = wordEnd(text, at);
        words.append({at, end});
        at = end;
    }
    return words;
}

/// `text` in normal form C, lower-cased: е + U+0308 is ё, и + U+0306 is й, as the word is
/// read.
QString readingForm(QStringView text) {
    return text.toString().normalized(QString::NormalizationForm_C).toLower();
}

/// `word` with a mark after each of its vowels whose index (counted from 0 as the word is read)
/// is in `vowels`. A letter and its combining marks are one character: the mark goes after
/// the marks, so a decomposed ё is marked after its diaeresis.
QString insertMarks(QStringView word, const QList<int> &vowels) {
    QString marked;
    marked.reserve(word.size() + vowels.size());
    int index = -1;
    for (qsizetype at = 0; at < word.size();) {
        qsizetype end = at + 1;
        while (end < word.size() && word[end].isMark())
            ++end;
        const QStringView letter = word.sliced(at, end - at);
        marked.append(letter);
        const QString read = end - at > 1 ? readingForm(letter) : QString(letter.first().toLower());
        if (!read.isEmpty() && isRussianVowel(read.front()) && vowels.contains(++index))
            marked.append(kMark);
        at = end;
    }
    return marked;
}

StressMarker::StressMarker(StressSource &source, const StressExceptions *exceptions)
    : m_source(source), m_exceptions(exceptions) {}

std::optional<QList<int>> StressMarker::stressOf(const QString &lowerPart, bool first, bool last) {
    if (m_exceptions) {
        if (const auto *entry = m_exceptions->find(lowerPart))
            return entry->vowels;
    }
    if (const auto yo = firstYoVowel(lowerPart))
        return QList<int>{*yo};
    const int vowels = vowelCount(lowerPart);
    if (vowels == 0)
        return std::nullopt;
    if ((!first && isHyphenEnclitic(lowerPart)) || (!last && isHyphenProclitic(lowerPart)))
        return std::nullopt;
    const auto stressed = m_source.stressedVowel(lowerPart);
    if (!stressed || *stressed < 0 || *stressed >= vowels)
        return std::nullopt;
    return QList<int>{*stressed};
}

QString StressMarker::markPart(QStringView part, bool first, bool last) {
    const auto stress = stressOf(readingForm(part), first, last);
    return stress ? insertMarks(part, *stress) : part.toString();
}

QString StressMarker::markWord(QStringView word) {
    if (alreadyMarked(word))
        return word.toString();
    const QString lower = readingForm(word);
    if (!onlyRussianLetters(lower))
        return word.toString();
    if (m_exceptions) {
        if (const auto *entry = m_exceptions->find(lower))
            return insertMarks(word, entry->vowels);
    }
    const auto parts = word.split(u'-');
    if (parts.size() == 1)
        return markPart(word, true, true);
    QString marked;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            marked.append(u'-');
        marked.append(markPart(parts.at(i), i == 0, i + 1 == parts.size()));
    }
    return marked;
}

QString StressMarker::markText(QStringView text) {
    const TextEdit edit = markRange(text, 0, text.size());
    return edit.text;
}

TextEdit StressMarker::markRange(QStringView text, qsizetype from, qsizetype to) {
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    TextEdit edit{from, to, {}};
    if (from == to)
        return edit;
    const QList<WordSpan> words = findWords(text);
    for (const WordSpan &word : words) {
        if (word.end > from && word.begin < to) {
            edit.begin = std::min(edit.begin, word.begin);
            edit.end = std::max(edit.end, word.end);
        }
    }
    edit.text.reserve((edit.end - edit.begin) * 9 / 8);
    qsizetype copied = edit.begin;
    for (const WordSpan &word : words) {
        if (word.end <= edit.begin || word.begin >= edit.end)
            continue;
        edit.text.append(text.sliced(copied, word.begin - copied));
        edit.text.append(markWord(text.sliced(word.begin, word.end - word.begin)));
        copied = word.end;
    }
    edit.text.append(text.sliced(copied, edit.end - copied));
    return edit;
}

} // namespace ruvo
