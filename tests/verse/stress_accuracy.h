#pragma once
// The automatic stress measured against stanzas whose every word of several syllables the
// classics' metre and the dictionaries stress by hand (tests/data/verse/stressed_classics.txt):
// the poem given without marks, marked as `ruvo-cli stress` marks it, word by word. Shared by
// the test that holds the figure and the tool that prints it with every miss.

#include "verse/scansion.h"
#include "verse/verse_words.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ruvo::verse::accuracy {

struct HandStanza {
    Metre metre = Metre::Unknown;
    QString title;
    QString text; ///< as marked by hand, lines ending in LF
};

inline std::optional<Metre> metreOfId(const QString &id) {
    for (const Metre metre : {Metre::Iamb, Metre::Trochee, Metre::Dactyl, Metre::Amphibrach,
                              Metre::Anapest, Metre::Dolnik, Metre::Unknown}) {
        if (metreId(metre) == id)
            return metre;
    }
    return std::nullopt;
}

/// The stanzas of the file `path`; empty when it cannot be read.
inline QList<HandStanza> handStanzas(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<HandStanza> stanzas;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'@')) {
            const QString header = line.mid(1).trimmed();
            HandStanza stanza;
            stanza.metre = metreOfId(header.section(u' ', 0, 0)).value_or(Metre::Unknown);
            stanza.title = header.section(u' ', 2);
            stanzas.append(stanza);
        } else if (!line.trimmed().isEmpty() && !stanzas.isEmpty()) {
            stanzas.back().text += line + u'\n';
        }
    }
    return stanzas;
}

/// One word of a line: as written, its vowels, its marked vowel (-1: none) and where its first
/// vowel stands in the line.
struct MarkedWord {
    QString written;
    int vowels = 0;
    int stressed = -1;
    int firstSyllable = 0;
};

inline bool isWordLetter(QChar c) {
    const QChar lower = c.toLower();
    return (lower >= u'а' && lower <= u'я') || lower == u'ё';
}

/// The words of `line`: letters with their marks (an apostrophe or U+0301 after a vowel) and
/// the hyphens between them ("что'-то" is one word).
inline QList<MarkedWord> markedWords(QStringView line) {
    QList<MarkedWord> words;
    int syllable = 0;
    for (qsizetype at = 0; at < line.size();) {
        if (!isWordLetter(line[at])) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < line.size() &&
               (isWordLetter(line[end]) || line[end] == u'\'' || line[end].isMark() ||
                (line[end] == u'-' && end + 1 < line.size() && isWordLetter(line[end + 1]))))
            ++end;
        MarkedWord word;
        word.written = line.sliced(at, end - at).toString();
        const VowelMarks marks = vowelMarks(word.written);
        word.vowels = marks.count;
        word.stressed = marks.marked.isEmpty() ? -1 : marks.marked.front();
        word.firstSyllable = syllable;
        syllable += marks.count;
        words.append(word);
        at = end;
    }
    return words;
}

struct StressAccuracy {
    int words = 0;             ///< words of several syllables
    int asByHand = 0;          ///< of them, stressed on the vowel the hand marks
    int classicWords = 0;      ///< words of several syllables in stanzas of a classic metre
    int onStrongPlace = 0;     ///< of them, the automatic stress on a strong place of the metre
    int handOnStrongPlace = 0; ///< of them, the hand's stress on a strong place
    QStringList misses;        ///< "title: hand → automatic"
    QStringList handOffMetre;  ///< "title: word": the hand's stresses on a weak place

    double share(int part, int whole) const { return whole ? 100.0 * part / whole : 0; }
    double asByHandShare() const { return share(asByHand, words); }
    double onStrongPlaceShare() const { return share(onStrongPlace, classicWords); }
    double handOnStrongPlaceShare() const { return share(handOnStrongPlace, classicWords); }
};

inline QString withoutMarks(const QString &text) {
    QString bare = text;
    bare.remove(u'\'');
    bare.remove(QChar(0x0301));
    return bare;
}

/// Marks each of `stanzas`, its marks taken away, with `mark` and compares its words with the
/// hand's.
template <typename Mark>
StressAccuracy measureMarking(Mark &&mark, const QList<HandStanza> &stanzas) {
    StressAccuracy result;
    for (const HandStanza &stanza : stanzas) {
        const QStringList hand = stanza.text.split(u'\n');
        const QStringList automatic = QString(mark(withoutMarks(stanza.text))).split(u'\n');
        const bool classic = stanza.metre != Metre::Dolnik && stanza.metre != Metre::Unknown;
        for (qsizetype l = 0; l < hand.size() && l < automatic.size(); ++l) {
            const QList<MarkedWord> handWords = markedWords(hand.at(l));
            const QList<MarkedWord> automaticWords = markedWords(automatic.at(l));
            for (qsizetype w = 0; w < handWords.size() && w < automaticWords.size(); ++w) {
                const MarkedWord &byHand = handWords.at(w);
                const MarkedWord &marked = automaticWords.at(w);
                if (byHand.vowels < 2)
                    continue;
                ++result.words;
                if (marked.stressed == byHand.stressed)
                    ++result.asByHand;
                else
                    result.misses.append(stanza.title + QStringLiteral(": ") + byHand.written +
                                         QStringLiteral(" → ") + marked.written);
                if (!classic)
                    continue;
                ++result.classicWords;
                if (marked.stressed >= 0 &&
                    isStrongPlace(stanza.metre, marked.firstSyllable + marked.stressed))
                    ++result.onStrongPlace;
                if (isStrongPlace(stanza.metre, byHand.firstSyllable + byHand.stressed))
                    ++result.handOnStrongPlace;
                else
                    result.handOffMetre.append(stanza.title + QStringLiteral(": ") +
                                               byHand.written);
            }
        }
    }
    return result;
}

/// measureMarking with what `ruvo-cli stress` marks: the reader's marks, the metre's choices.
inline StressAccuracy measure(VerseReader &reader, const QList<HandStanza> &stanzas) {
    return measureMarking([&](const QString &text) { return reader.markText(text); }, stanzas);
}

} // namespace ruvo::verse::accuracy
