/*
 * Scans verse: cuts the text into lines and stanzas, reads the words, has a metre chosen stanza by
 * stanza and then either reports the result or writes stress marks into the text.
 * VerseReader::Impl does the shared analysis, and read and markRange each build a new one per
 * call. Stresses in a MetreReading count syllables from the start of the line, those in a
 * VerseWord from the start of the word, with firstSyllable as the difference. Choices and placed
 * stresses are matched to words by position, so their order matters.
 */
#include "verse/scansion.h"

#include "conversion/stress_marks.h"
#include "verse/verse_words.h"

#include <algorithm>

namespace ruvo::verse {

namespace {

constexpr QChar kApostrophe = u'\'';
constexpr QChar kAcute = QChar(0x0301);

/// One line of the text: where it stands and its words.
struct TextLine {
    // Offsets into the whole text, the line break left out; word offsets count from begin.
    qsizetype begin = 0;
    qsizetype end = 0;
    QList<VerseWord> words;
    int syllables = 0;
};

QList<TextLine> splitLines(QStringView text) {
    QList<TextLine> lines;
    qsizetype begin = 0;
    // Runs one step past the last character so that the last line is closed as well. "a\r\nb"
    // gives 0 to 1 and 3 to 4; an empty text gives one empty line.
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != u'\n' && text[at] != u'\r')
            continue;
        TextLine line;
        line.begin = begin;
        line.end = at;
        lines.append(std::move(line));
        if (at + 1 < text.size() && text[at] == u'\r' && text[at + 1] == u'\n')
            ++at;
        begin = at + 1;
    }
    return lines;
}

bool isBlank(QStringView line) {
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

// Groups of line indices: the stanzas, lines without a vowel left out.
QList<QList<qsizetype>> stanzasOf(QStringView text, const QList<TextLine> &lines) {
    // One open group from the start keeps back() valid. Blank lines in a row add no second empty
    // group, and a text with no vowels ends with no stanzas.
    QList<QList<qsizetype>> stanzas(1);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const TextLine &line = lines.at(i);
        if (isBlank(text.sliced(line.begin, line.end - line.begin))) {
            if (!stanzas.back().isEmpty())
                stanzas.append(QList<qsizetype>());
        } else if (line.syllables > 0) {
            stanzas.back().append(i);
        }
    }
    if (stanzas.back().isEmpty())
        stanzas.removeLast();
    return stanzas;
}

LineStressing stressingOf(const TextLine &line) {
    LineStressing stressing;
    stressing.syllables = line.syllables;
    // Probable and ambiguous entries are added in word order; markRange finds the entry for a word
    // by counting and relies on that order.
    for (const VerseWord &word : line.words) {
        switch (word.kind) {
        case StressKind::Certain:
            if (word.syllables == 1) {
                stressing.markedMonosyllables.append(word.firstSyllable);
                break;
            }
            if (word.probable) {
                ProbableStress probable;
                // A word of 3 syllables that starts at syllable 3 with its stress on vowel 1 gives
                // syllable 4, first 3 and last 5.
                probable.syllable = word.firstSyllable + word.stresses.front();
                probable.first = word.firstSyllable;
                probable.last = word.firstSyllable + word.syllables - 1;
                probable.weakLastVowel = word.endsInTwoVowels;
                stressing.probable.append(probable);
                break;
            }
            for (const int vowel : word.stresses)
                stressing.certain.append(word.firstSyllable + vowel);
            break;
        case StressKind::Monosyllable:
            stressing.monosyllables.append(word.firstSyllable);
            break;
        case StressKind::Ambiguous: {
            QList<int> readings;
            for (const int vowel : word.stresses)
                readings.append(word.firstSyllable + vowel);
            stressing.ambiguous.append(readings);
            break;
        }
        case StressKind::Unstressed:
            break;
        }
    }
    std::sort(stressing.certain.begin(), stressing.certain.end());
    return stressing;
}

QString pattern(int syllables, const QList<int> &stresses) {
    QString text(syllables, u'-');
    for (const int s : stresses) {
        if (s >= 0 && s < syllables)
            text[s] = u'+';
    }
    return text;
}

// The small Russian letters of a line, marks and everything else left out.
QString lineLetters(QStringView line) {
    // Composing first turns е with a combining diaeresis into ё and и with a breve into й, so the
    // vowel count stays true; a combining acute on a Russian vowel stays separate and the filter
    // drops it. ё needs its own test because it lies outside а to я in Unicode.
    const QString read = line.toString().normalized(QString::NormalizationForm_C).toLower();
    QString letters;
    letters.reserve(read.size());
    for (const QChar c : read) {
        if ((c >= u'а' && c <= u'я') || c == u'ё')
            letters.append(c);
    }
    return letters;
}

QString countedWord(int n, const char *one, const char *few, const char *many) {
    // Russian number agreement goes by the last digit except for 11 to 14: 1 and 21 take one, 3
    // and 24 take few, 5, 11 and 112 take many.
    const int tens = n % 100;
    const int units = n % 10;
    const char *word = many;
    if (tens < 11 || tens > 14) {
        if (units == 1)
            word = one;
        else if (units >= 2 && units <= 4)
            word = few;
    }
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

} // namespace

// The rhyme sounds of a stanza's lines in `reading`.
QList<RhymeSound> soundsOf(const QStringList &letters, const MetreReading &reading) {
    QList<RhymeSound> sounds;
    for (qsizetype l = 0; l < letters.size(); ++l) {
        const QList<int> &stresses = reading.stresses.at(l);
        sounds.append(stresses.isEmpty() ? RhymeSound{}
                                         : rhymeSound(letters.at(l), stresses.back()));
    }
    return sounds;
}

// In a classic stanza, a line's last word whose stress only the stress source gave takes
// another strong place of its word when that makes the line rhyme exactly with one that has
// no rhyme either ("ожило́ / тепло́"): the source errs more often than the poet.
void rhymeByMetre(const QList<LineStressing> &lines, const QStringList &letters,
                  MetreReading &reading) {
    if (reading.metre == Metre::Unknown || reading.metre == Metre::Dolnik)
        return;
    QList<RhymeSound> sounds = soundsOf(letters, reading);
    for (qsizetype l = 0; l < lines.size(); ++l) {
        // Worked out again for each line, because a stress moved earlier may have paired two lines
        // that were single before.
        const QString scheme = rhymeScheme(sounds);
        if (scheme.count(scheme.at(l)) > 1 || lines.at(l).probable.isEmpty())
            continue;
        const ProbableStress &word = lines.at(l).probable.back();
        QList<int> &stresses = reading.stresses[l];
        const int placed = reading.probable.at(l).back();
        if (stresses.isEmpty() || stresses.back() != placed)
            continue; // the line ends on another word's stress
        // Example in an iamb: "ожило" on syllables 5 to 7, placed on 5. Syllable 7 is strong too
        // and sounds "ло", like "тепло", so the stress moves there and the feet go from (5 - 1) /
        // 2 + 1 = 3 to 4.
        for (int s = word.first; s <= word.last; ++s) {
            if (s == placed || !isStrongPlace(reading.metre, s))
                continue;
            const RhymeSound sound = rhymeSound(letters.at(l), s);
            bool rhymes = false;
            // Only lines still without a partner count, so that a finished pair isn't turned into
            // a triple.
            for (qsizetype m = 0; m < lines.size() && !rhymes; ++m)
                rhymes =
                    m != l && scheme.count(scheme.at(m)) == 1 && rhymesExactly(sound, sounds.at(m));
            if (!rhymes)
                continue;
            // The stresses, the probable entry, the feet and the sound must change together: later
            // turns of the loop, read and markRange each use some of them. Sorting keeps the last
            // entry the line's last stress.
            stresses.removeAll(placed);
            stresses.append(s);
            std::sort(stresses.begin(), stresses.end());
            reading.probable[l].back() = s;
            reading.feet[l] = feetUpTo(reading.metre, stresses.back());
            sounds[l] = sound;
            break;
        }
    }
}

// The analysis of a whole text, finished once the constructor returns. readings[s] belongs to
// stanzas[s], and its entry l to the line lines[stanzas[s][l]].
struct VerseReader::Impl {
    QList<TextLine> lines;
    QList<QList<qsizetype>> stanzas;
    QList<MetreReading> readings;

    Impl(QStringView text, StressSource &source, const StressExceptions *exceptions) {
        StressMarker marker(source, exceptions);
        const WordReader reader(marker, exceptions);
        lines = splitLines(text);
        for (TextLine &line : lines) {
            line.words = reader.read(text.sliced(line.begin, line.end - line.begin));
            // Needed before stanzasOf, which drops lines with no syllables.
            for (const VerseWord &word : line.words)
                line.syllables += word.syllables;
        }
        stanzas = stanzasOf(text, lines);
        for (const QList<qsizetype> &stanza : std::as_const(stanzas)) {
            QList<LineStressing> stressings;
            QStringList letters;
            for (const qsizetype i : stanza) {
                stressings.append(stressingOf(lines.at(i)));
                letters.append(lineLetters(
                    text.sliced(lines.at(i).begin, lines.at(i).end - lines.at(i).begin)));
            }
            MetreReading reading = readMetre(stressings);
            rhymeByMetre(stressings, letters, reading);
            readings.append(std::move(reading));
        }
    }
};

VerseReader::VerseReader(StressSource &source, const StressExceptions *exceptions)
    : m_source(source), m_exceptions(exceptions) {}

QList<Stanza> VerseReader::read(QStringView text) {
    const Impl impl(text, m_source, m_exceptions);
    QList<Stanza> stanzas;
    for (qsizetype s = 0; s < impl.stanzas.size(); ++s) {
        const MetreReading &reading = impl.readings.at(s);
        Stanza stanza;
        stanza.metre = reading.metre;
        QList<RhymeSound> sounds;
        for (qsizetype l = 0; l < impl.stanzas.at(s).size(); ++l) {
            const TextLine &textLine = impl.lines.at(impl.stanzas.at(s).at(l));
            const QStringView lineText = text.sliced(textLine.begin, textLine.end - textLine.begin);
            VerseLine line;
            line.text = lineText.toString();
            line.line = static_cast<int>(impl.stanzas.at(s).at(l));
            line.syllables = textLine.syllables;
            line.stresses = reading.stresses.at(l);
            line.pattern = pattern(line.syllables, line.stresses);
            line.feet = reading.feet.at(l);
            const int last = line.stresses.isEmpty() ? -1 : line.stresses.back();
            // 8 syllables with the last stress on 6 leave 8 - 1 - 6 = 1, a feminine end; a line
            // with no stress counts as masculine.
            line.clausula = clausulaOf(last < 0 ? 0 : line.syllables - 1 - last);
            sounds.append(last < 0 ? RhymeSound{} : rhymeSound(lineLetters(lineText), last));
            stanza.lines.append(std::move(line));
        }
        stanza.rhyme = rhymeScheme(sounds);
        for (qsizetype l = 0; l < stanza.lines.size(); ++l)
            stanza.lines[l].rhyme = stanza.rhyme.at(l);
        // A foot count is set for the stanza only if its lines all agree; otherwise stanzaMetre
        // words it as mixed.
        if (stanza.metre != Metre::Unknown && !reading.feet.isEmpty() &&
            std::all_of(reading.feet.begin(), reading.feet.end(),
                        [&](int feet) { return feet == reading.feet.front(); }))
            stanza.feet = reading.feet.front();
        stanzas.append(std::move(stanza));
    }
    return stanzas;
}

QString VerseReader::markText(QStringView text) {
    return markRange(text, 0, text.size()).text;
}

TextEdit VerseReader::markRange(QStringView text, qsizetype from, qsizetype to) {
    // from is clamped first because it is the lower bound for to; a reversed range becomes empty
    // and comes back with no text.
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    TextEdit edit{from, to, {}};
    if (from == to)
        return edit;
    // The whole text is analysed even for a short range, since metre and rhyme depend on the other
    // lines of the stanza.
    const Impl impl(text, m_source, m_exceptions);
    // the reading the metre chose for each ambiguous word and where it put each probable
    // stress, by line
    QList<QList<int>> chosen(impl.lines.size());
    QList<QList<int>> placed(impl.lines.size());
    for (qsizetype s = 0; s < impl.stanzas.size(); ++s) {
        if (impl.readings.at(s).metre == Metre::Unknown)
            continue;
        for (qsizetype l = 0; l < impl.stanzas.at(s).size(); ++l) {
            chosen[impl.stanzas.at(s).at(l)] = impl.readings.at(s).choices.at(l);
            placed[impl.stanzas.at(s).at(l)] = impl.readings.at(s).probable.at(l);
        }
    }
    for (const TextLine &line : impl.lines) {
        for (const VerseWord &word : line.words) {
            // Widens the edit to whole words: a range of 5 to 6 inside a word at 3 to 9 becomes 3
            // to 9. The test uses from and to, not the growing edit; a word that merely borders on
            // the range stays out.
            if (line.begin + word.end > from && line.begin + word.begin < to) {
                edit.begin = std::min(edit.begin, line.begin + word.begin);
                edit.end = std::max(edit.end, line.begin + word.end);
            }
        }
    }
    StressMarker marker(m_source, m_exceptions);
    edit.text.reserve((edit.end - edit.begin) * 9 / 8);
    // The source from edit.begin up to here is already in the edit; the gaps between words are
    // carried over unchanged from this point.
    qsizetype copied = edit.begin;
    for (qsizetype i = 0; i < impl.lines.size(); ++i) {
        const TextLine &line = impl.lines.at(i);
        qsizetype ambiguous = 0;
        qsizetype probable = 0;
        for (const VerseWord &word : line.words) {
            const qsizetype begin = line.begin + word.begin;
            const qsizetype end = line.begin + word.end;
            const bool isAmbiguous = word.kind == StressKind::Ambiguous;
            const bool isProbable = word.kind == StressKind::Certain && word.probable;
            // The positions are taken and the counters moved on before the range test, so that
            // words outside the range still use up their entry and the rest stay in step.
            const qsizetype choice = ambiguous;
            const qsizetype place = probable;
            ambiguous += isAmbiguous ? 1 : 0;
            probable += isProbable ? 1 : 0;
            if (end <= edit.begin || begin >= edit.end)
                continue;
            const QStringView written = text.sliced(begin, end - begin);
            edit.text.append(text.sliced(copied, begin - copied));
            // A choice indexes word.stresses, while a placed stress is a line syllable: 4 in a
            // word that starts at 3 marks vowel 1. Words of a stanza without a metre have no entry
            // and go to the marker.
            if (isAmbiguous && choice < chosen.at(i).size())
                edit.text.append(insertMarks(written, {word.stresses.at(chosen.at(i).at(choice))}));
            else if (isProbable && place < placed.at(i).size())
                edit.text.append(
                    insertMarks(written, {placed.at(i).at(place) - word.firstSyllable}));
            else
                edit.text.append(marker.markWord(written));
            copied = end;
        }
    }
    edit.text.append(text.sliced(copied, edit.end - copied));
    return edit;
}

// Gives the end of the first blank line that starts at or after from and has a break after it,
// else the end of the text. For "a\n\nb" from 0 that is 2.
qsizetype nextStanzaBreak(QStringView text, qsizetype from) {
    from = std::clamp<qsizetype>(from, 0, text.size());
    const auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r'; };
    qsizetype at = from; // back to the start of the line that holds `from`
    while (at > 0 && !isBreak(text[at - 1]))
        --at;
    if (at > 0 && at < text.size() && text[at - 1] == u'\r' && text[at] == u'\n')
        ++at; // inside a CR LF: the next line starts after it
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && !isBreak(text[end]))
            ++end;
        // a cut before the blank line's break keeps a CR LF whole
        if (at >= from && end < text.size() && isBlank(text.sliced(at, end - at)))
            return end;
        end += end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1;
        at = end;
    }
    return text.size();
}

QString accentedLine(QStringView line, const QList<int> &stresses) {
    QString accented;
    accented.reserve(line.size() + stresses.size());
    int vowel = -1;
    bool afterVowel = false;
    for (qsizetype at = 0; at < line.size();) {
        qsizetype end = at + 1;
        // A letter and its combining marks are handled as one unit, so that и with a breve is read
        // as й and not counted as a vowel.
        while (end < line.size() && line[end].isMark())
            ++end;
        const QStringView unit = line.sliced(at, end - at);
        at = end;
        // An apostrophe right after a vowel is taken for a stress mark and dropped; others are
        // kept. "мо'локо" with stress 2 becomes "молоко" with the acute on the last о.
        if (unit.front() == kApostrophe && afterVowel) {
            afterVowel = false;
            continue;
        }
        QString letter;
        for (const QChar c : unit) {
            if (c != kAcute)
                letter.append(c);
        }
        const QString read = letter.normalized(QString::NormalizationForm_C).toLower();
        afterVowel = !read.isEmpty() && isRussianVowel(read.front());
        accented.append(letter);
        if (afterVowel && stresses.contains(++vowel))
            accented.append(kAcute);
    }
    return accented;
}

QString stanzaSummary(const Stanza &stanza) {
    // Four iambic feet in every line and alternating rhymes give "ямб, 4 стопы; рифма abab".
    return stanzaMetre(stanza) + QStringLiteral("; рифма ") + stanza.rhyme;
}

QString stanzaMetre(const Stanza &stanza) {
    QString metre = metreName(stanza.metre);
    if (stanza.metre == Metre::Dolnik)
        metre += stanza.feet
                     ? QStringLiteral(", ") + countedWord(*stanza.feet, "икт", "икта", "иктов")
                     : QStringLiteral(", разноиктный");
    else if (stanza.metre != Metre::Unknown)
        metre += stanza.feet
                     ? QStringLiteral(", ") + countedWord(*stanza.feet, "стопа", "стопы", "стоп")
                     : QStringLiteral(", разностопный");
    return metre;
}

} // namespace ruvo::verse
