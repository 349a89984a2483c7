#include "verse/metre.h"

#include <algorithm>
#include <array>

namespace ruvo::verse {

namespace {

struct Foot {
    Metre metre;
    int period; // syllables per foot
    int offset; // the first strong place
};

constexpr std::array<Foot, 5> kClassic = {{{Metre::Iamb, 2, 1},
                                           {Metre::Trochee, 2, 0},
                                           {Metre::Dactyl, 3, 0},
                                           {Metre::Amphibrach, 3, 1},
                                           {Metre::Anapest, 3, 2}}};

const Foot *footOf(Metre metre) {
    for (const Foot &foot : kClassic) {
        if (foot.metre == metre)
            return &foot;
    }
    return nullptr;
}

bool strong(const Foot &foot, int syllable) {
    return syllable >= foot.offset && (syllable - foot.offset) % foot.period == 0;
}

// The first reading of an ambiguous word on a strong place, else its first one.
int choose(const Foot &foot, const QList<int> &readings) {
    for (int i = 0; i < readings.size(); ++i) {
        if (strong(foot, readings.at(i)))
            return i;
    }
    return 0;
}

struct ClassicFit {
    int slips = 0;     // stresses of words of several syllables on weak places
    int omissions = 0; // strong places without a stress (pyrrhics)
};

// Where a probable stress stands in `foot`: where the source put it when that is a strong
// place, else the strong place of its word next to it (the later one, unless that is a weak
// last vowel), else where the source put it.
int placeProbable(const Foot &foot, const ProbableStress &stress) {
    if (strong(foot, stress.syllable))
        return stress.syllable;
    int earlier = -1;
    int later = -1;
    for (int s = stress.syllable - 1; s >= stress.first && earlier < 0; --s)
        earlier = strong(foot, s) ? s : -1;
    for (int s = stress.syllable + 1; s <= stress.last && later < 0; ++s)
        later = strong(foot, s) ? s : -1;
    if (later >= 0 && !(later == stress.last && stress.weakLastVowel && earlier >= 0)) {
        if (earlier < 0 || later - stress.syllable <= stress.syllable - earlier)
            return later;
    }
    return earlier >= 0 ? earlier : stress.syllable;
}

// A line in `foot`: its stresses, feet and choices.
struct LineInFoot {
    QList<int> stresses;
    QList<int> choices;
    QList<int> probable;
    int feet = 0;
    ClassicFit fit;
};

LineInFoot lineInFoot(const Foot &foot, const LineStressing &line) {
    LineInFoot result;
    QList<int> stresses = line.certain;
    for (const int s : line.certain)
        result.fit.slips += strong(foot, s) ? 0 : 1;
    stresses.append(line.markedMonosyllables);
    for (const ProbableStress &probable : line.probable) {
        // a slip all the same: the evidence against this metre
        result.fit.slips += strong(foot, probable.syllable) ? 0 : 1;
        result.probable.append(placeProbable(foot, probable));
        stresses.append(result.probable.back());
    }
    for (const QList<int> &readings : line.ambiguous) {
        const int chosen = choose(foot, readings);
        result.choices.append(chosen);
        stresses.append(readings.at(chosen));
        result.fit.slips += strong(foot, readings.at(chosen)) ? 0 : 1;
    }
    for (const int s : line.monosyllables) {
        if (strong(foot, s))
            stresses.append(s);
    }
    std::sort(stresses.begin(), stresses.end());
    stresses.erase(std::unique(stresses.begin(), stresses.end()), stresses.end());
    int lastStrong = -1;
    for (const int s : stresses) {
        if (strong(foot, s))
            lastStrong = s;
    }
    if (lastStrong >= 0) {
        result.feet = (lastStrong - foot.offset) / foot.period + 1;
        for (int place = foot.offset; place < lastStrong; place += foot.period)
            result.fit.omissions += stresses.contains(place) ? 0 : 1;
    } else {
        result.fit.slips += 1; // a line with no stress on the metre does not keep it
    }
    result.stresses = std::move(stresses);
    return result;
}

MetreReading classicReading(const Foot &foot, const QList<LineStressing> &lines, ClassicFit *fit) {
    MetreReading reading;
    reading.metre = foot.metre;
    for (const LineStressing &line : lines) {
        LineInFoot inFoot = lineInFoot(foot, line);
        fit->slips += inFoot.fit.slips;
        fit->omissions += inFoot.fit.omissions;
        reading.stresses.append(std::move(inFoot.stresses));
        reading.choices.append(std::move(inFoot.choices));
        reading.probable.append(std::move(inFoot.probable));
        reading.feet.append(inFoot.feet);
    }
    return reading;
}

// The stresses of a line read without a metre: every word's own, monosyllables as well where
// a gap of more than two syllables would be left otherwise (for the dolnik).
QList<int> freeStresses(const LineStressing &line, QList<int> *choices, QList<int> *probable,
                        bool everyMonosyllable) {
    QList<int> stresses = line.certain;
    for (const ProbableStress &stress : line.probable) {
        probable->append(stress.syllable);
        stresses.append(stress.syllable);
    }
    stresses.append(line.markedMonosyllables);
    for (const QList<int> &readings : line.ambiguous) {
        choices->append(0);
        stresses.append(readings.front());
    }
    std::sort(stresses.begin(), stresses.end());
    for (const int s : line.monosyllables) {
        if (everyMonosyllable) {
            stresses.append(s);
            continue;
        }
        // a monosyllable takes the stress where the words of several syllables leave more
        // than two syllables between stresses (more than three before the first), the earliest
        // that leaves one or two on each side; or where it ends the line
        const auto next = std::lower_bound(stresses.begin(), stresses.end(), s);
        const bool first = next == stresses.begin();
        const int before = first ? -1 : *(next - 1);
        if (next == stresses.end()) {
            if (!first && s - before >= 2)
                stresses.append(s);
            continue;
        }
        const int after = *next;
        const bool gap = first ? after > 3 : after - before > 3;
        const bool fits = (first ? s <= 3 : s - before >= 2 && s - before <= 3) && after - s >= 2 &&
                          after - s <= 3;
        if (gap && fits)
            stresses.insert(next, s);
    }
    std::sort(stresses.begin(), stresses.end());
    stresses.erase(std::unique(stresses.begin(), stresses.end()), stresses.end());
    return stresses;
}

MetreReading dolnikReading(const QList<LineStressing> &lines, bool *fits) {
    MetreReading reading;
    reading.metre = Metre::Dolnik;
    int badIntervals = 0;
    int minIctuses = 1000;
    int maxIctuses = 0;
    bool single = false;
    bool twofold = false;
    for (const LineStressing &line : lines) {
        QList<int> choices;
        QList<int> probable;
        QList<int> stresses = freeStresses(line, &choices, &probable, false);
        if (stresses.isEmpty() || stresses.front() > 3)
            ++badIntervals;
        for (qsizetype i = 1; i < stresses.size(); ++i) {
            const int between = stresses.at(i) - stresses.at(i - 1) - 1;
            single |= between == 1;
            twofold |= between == 2;
            badIntervals += between == 1 || between == 2 ? 0 : 1;
        }
        minIctuses = std::min(minIctuses, int(stresses.size()));
        maxIctuses = std::max(maxIctuses, int(stresses.size()));
        reading.feet.append(int(stresses.size()));
        reading.stresses.append(std::move(stresses));
        reading.choices.append(std::move(choices));
        reading.probable.append(std::move(probable));
    }
    const int allowed = lines.size() >= 4 ? 1 : 0;
    *fits = badIntervals <= allowed && single && twofold && maxIctuses - minIctuses <= 1 &&
            minIctuses >= 2;
    return reading;
}

MetreReading unknownReading(const QList<LineStressing> &lines) {
    MetreReading reading;
    for (const LineStressing &line : lines) {
        QList<int> choices;
        QList<int> probable;
        reading.stresses.append(freeStresses(line, &choices, &probable, true));
        reading.choices.append(std::move(choices));
        reading.probable.append(std::move(probable));
        reading.feet.append(0);
    }
    return reading;
}

int stressCount(const QList<LineStressing> &lines) {
    int count = 0;
    for (const LineStressing &line : lines)
        count += int(line.certain.size() + line.probable.size() + line.ambiguous.size());
    return count;
}

} // namespace

QString metreId(Metre metre) {
    switch (metre) {
    case Metre::Iamb:
        return QStringLiteral("iamb");
    case Metre::Trochee:
        return QStringLiteral("trochee");
    case Metre::Dactyl:
        return QStringLiteral("dactyl");
    case Metre::Amphibrach:
        return QStringLiteral("amphibrach");
    case Metre::Anapest:
        return QStringLiteral("anapest");
    case Metre::Dolnik:
        return QStringLiteral("dolnik");
    case Metre::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString metreName(Metre metre) {
    switch (metre) {
    case Metre::Iamb:
        return QStringLiteral("ямб");
    case Metre::Trochee:
        return QStringLiteral("хорей");
    case Metre::Dactyl:
        return QStringLiteral("дактиль");
    case Metre::Amphibrach:
        return QStringLiteral("амфибрахий");
    case Metre::Anapest:
        return QStringLiteral("анапест");
    case Metre::Dolnik:
        return QStringLiteral("дольник");
    case Metre::Unknown:
        break;
    }
    return QStringLiteral("не определён");
}

int feetUpTo(Metre metre, int syllable) {
    const Foot *foot = footOf(metre);
    return foot && syllable >= foot->offset ? (syllable - foot->offset) / foot->period + 1 : 0;
}

bool isStrongPlace(Metre metre, int syllable) {
    const Foot *foot = footOf(metre);
    return foot && strong(*foot, syllable);
}

MetreReading readMetre(const QList<LineStressing> &lines) {
    // the metre is read from the words whose stress is known: with fewer than four of them
    // (a line or two of prose, a word or two) there is too little to read it from
    int known = 0;
    for (const LineStressing &line : lines)
        known += int(line.certain.size() + line.probable.size());
    if (known < 4)
        return unknownReading(lines);
    MetreReading best;
    ClassicFit bestFit{1 << 20, 0};
    for (const Foot &foot : kClassic) {
        ClassicFit fit;
        MetreReading reading = classicReading(foot, lines, &fit);
        if (fit.slips * 100 + fit.omissions < bestFit.slips * 100 + bestFit.omissions) {
            best = std::move(reading);
            bestFit = fit;
        }
    }
    // a slip in every other line is still a classic metre (a stress source's slip, a licence);
    // more, and the dolnik may fit better
    const int licensedSlips = std::max(1, int(lines.size()) / 2);
    if (bestFit.slips <= licensedSlips)
        return best;
    bool dolnik = false;
    MetreReading dolnikLines = dolnikReading(lines, &dolnik);
    if (dolnik)
        return dolnikLines;
    // prose slips on every other stress
    const int allowedSlips = std::max(1, stressCount(lines) / 4);
    if (bestFit.slips <= allowedSlips)
        return best;
    return unknownReading(lines);
}

} // namespace ruvo::verse
