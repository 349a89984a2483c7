/*
 * Reduces the end of a verse line to a few sound keys and compares those keys to letter a stanza's
 * rhymes. rhymeSound finds the stressed vowel, has tailSound respell what follows it and keeps the
 * result in a RhymeSound; the two comparisons look at nothing else, and rhymeScheme is built on
 * them. No state is kept between calls. Letters are expected in lower case, since the tables below
 * hold no capitals.
 */
#include "verse/rhyme.h"

#include "conversion/stress_marks.h"

#include <algorithm>
#include <string_view>

namespace ruvo::verse {

namespace {

bool isIotated(QChar c) {
    return c == u'я' || c == u'ю' || c == u'е' || c == u'ё';
}

QChar stressedSound(QChar c) {
    switch (c.unicode()) {
    case u'я':
        return u'а';
    case u'ё':
        return u'о';
    case u'ю':
        return u'у';
    case u'е':
        return u'э';
    case u'ы':
        return u'и';
    default:
        return c;
    }
}

QChar reducedSound(QChar c) {
    switch (c.unicode()) {
    case u'о':
        return u'а';
    case u'е':
    case u'я':
    case u'э':
    case u'ы':
        return u'и';
    case u'ю':
        return u'у';
    case u'ё':
        return u'о';
    default:
        return c;
    }
}

QChar devoiced(QChar c) {
    // The two strings are paired by position, so they must keep equal length and order: д stands
    // at 3 and gives т, also at 3.
    static constexpr std::u16string_view kVoiced = u"бвгджз";
    static constexpr std::u16string_view kVoiceless = u"пфктшс";
    const auto at = kVoiced.find(c.unicode());
    return at == std::u16string_view::npos ? c : QChar(kVoiceless[at]);
}

// Works by exclusion, so й counts as a consonant, and so would the softness mark ', which
// tailSound steps over first.
bool isConsonant(QChar c) {
    return c != u'ь' && c != u'ъ' && !isRussianVowel(c);
}

// The letters after the stressed vowel as they sound.
QString tailSound(QStringView tail) {
    QString sound;
    for (qsizetype i = 0; i < tail.size(); ++i) {
        const QChar c = tail[i];
        if (c == u'ъ')
            continue;
        if (c == u'ь') {
            // No softness mark is written between т and с, so that ться and тся both reach the ц
            // rule below: each gives "ци".
            const bool beforeS = i + 1 < tail.size() && tail[i + 1] == u'с';
            if (!(sound.endsWith(u'т') && beforeS))
                sound.append(u'\'');
            continue;
        }
        QChar s = isRussianVowel(c) ? reducedSound(c) : c;
        if (s == u'с' && (sound.endsWith(u'т') || sound.endsWith(u"т'"))) {
            sound.chop(sound.endsWith(u'\'') ? 2 : 1);
            s = u'ц';
        }
        if (isConsonant(s) && sound.endsWith(s))
            continue;
        sound.append(s);
    }
    // the last consonant (before a softness mark) is said voiceless
    qsizetype last = sound.size() - 1;
    // For "вь" the sound so far is "в'": the index steps back over the mark to в, and the result
    // is "ф'".
    if (last >= 0 && sound[last] == u'\'')
        --last;
    if (last >= 0 && isConsonant(sound[last]))
        sound[last] = devoiced(sound[last]);
    return sound;
}

QString firstConsonant(QStringView tailSound) {
    // й and the softness mark are passed over. A vowel met first means there is no consonant to
    // compare, and the empty result keeps ends that are not open from rhyming inexactly.
    for (const QChar c : tailSound) {
        if (c == u'\'' || c == u'й')
            continue;
        if (isRussianVowel(c))
            return {};
        return QString(c);
    }
    return {};
}

} // namespace

QString clausulaId(Clausula clausula) {
    switch (clausula) {
    case Clausula::Masculine:
        return QStringLiteral("masculine");
    case Clausula::Feminine:
        return QStringLiteral("feminine");
    case Clausula::Dactylic:
        return QStringLiteral("dactylic");
    case Clausula::Hyperdactylic:
        break;
    }
    return QStringLiteral("hyperdactylic");
}

QString clausulaName(Clausula clausula) {
    switch (clausula) {
    case Clausula::Masculine:
        return QStringLiteral("мужская");
    case Clausula::Feminine:
        return QStringLiteral("женская");
    case Clausula::Dactylic:
        return QStringLiteral("дактилическая");
    case Clausula::Hyperdactylic:
        break;
    }
    return QStringLiteral("гипердактилическая");
}

Clausula clausulaOf(int after) {
    if (after <= 0)
        return Clausula::Masculine;
    if (after == 1)
        return Clausula::Feminine;
    return after == 2 ? Clausula::Dactylic : Clausula::Hyperdactylic;
}

RhymeSound rhymeSound(QStringView letters, int stressedVowel) {
    RhymeSound sound;
    int index = -1;
    qsizetype at = 0;
    for (; at < letters.size(); ++at) {
        // index counts vowels from 0; a stressedVowel that is negative or past the last vowel runs
        // the loop to the end and leaves the null sound, which rhymes with nothing.
        if (isRussianVowel(letters[at]) && ++index == stressedVowel)
            break;
    }
    if (at >= letters.size())
        return sound;
    const QChar vowel = letters[at];
    sound.vowel = stressedSound(vowel);
    sound.yo = vowel == u'ё';
    const QString tail = tailSound(letters.sliced(at + 1));
    sound.open = tail.isEmpty();
    sound.masculine = std::none_of(tail.begin(), tail.end(), isRussianVowel);
    sound.consonant = firstConsonant(tail);
    sound.exact = QString(sound.vowel) + tail;
    if (sound.open) {
        // an open masculine end rhymes with the consonant before it
        const QChar before = at > 0 ? letters[at - 1] : QChar();
        // "тепло" gives "ло" and "моя" gives "йа"; "семья" gives "йа" too, as ь is no consonant
        // here.
        if (isIotated(vowel) && (before.isNull() || !isConsonant(before)))
            sound.exact.prepend(u'й');
        else if (!before.isNull() && isConsonant(before))
            sound.exact.prepend(before);
    }
    return sound;
}

bool rhymesExactly(const RhymeSound &a, const RhymeSound &b) {
    // Two lines without a stress both have an empty exact; the null test keeps them from rhyming
    // with each other.
    return !a.vowel.isNull() && a.exact == b.exact;
}

bool rhymesInexactly(const RhymeSound &a, const RhymeSound &b) {
    if (rhymesExactly(a, b))
        return true;
    const bool yoAsYe = (a.yo && b.vowel == u'э') || (b.yo && a.vowel == u'э');
    if (a.vowel.isNull() || b.vowel.isNull() || (a.vowel != b.vowel && !yoAsYe) ||
        a.open != b.open || a.masculine != b.masculine)
        return false;
    // Two open ends need only the vowel: "ло" and "но" rhyme inexactly though their exact sounds
    // differ.
    return a.open || (!a.consonant.isEmpty() && a.consonant == b.consonant);
}

QString rhymeScheme(const QList<RhymeSound> &lines) {
    QString scheme;
    QChar next = u'a';
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QChar letter;
        // Exact matches are sought among all earlier lines before an inexact one is tried, so a
        // near rhyme can't take a line from its exact partner.
        for (qsizetype j = 0; j < i && letter.isNull(); ++j) {
            if (rhymesExactly(lines.at(i), lines.at(j)))
                letter = scheme.at(j);
        }
        for (qsizetype j = 0; j < i && letter.isNull(); ++j) {
            if (scheme.count(scheme.at(j)) == 1 && rhymesInexactly(lines.at(i), lines.at(j)))
                letter = scheme.at(j);
        }
        if (letter.isNull()) {
            letter = next;
            next = next == u'z' ? u'z' : QChar(next.unicode() + 1);
        }
        scheme.append(letter);
    }
    return scheme;
}

} // namespace ruvo::verse
