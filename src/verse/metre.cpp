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

// A line in `foot`: its stresses, feet and choices.
struct LineInFoot {
    QList<int> stresses;
    QList<int> choices;
    int feet = 0;
    ClassicFit fit;
};

LineInFoot lineInFoot(const Foot &foot, const LineStressing &line) {
    LineInFoot result;
    QList<int> stresses = line.certain;
    for (const int s : line.certain)
        result.fit.slips += strong(foot, s) ? 0 : 1;
    stresses.append(line.markedMonosyllables);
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
        reading.feet.append(inFoot.feet);
    }
    return reading;
}

// The stresses of a line read without a metre: every word's own, monosyllables as well where
// a gap of more than two syllables would be left otherwise (for the dolnik).
QList<int> freeStresses(const LineStressing &line, QList<int> *choices, bool everyMonosyllable) {
    QList<int> stresses = line.certain;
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
        // than two syllables between stresses, or it ends the line
        const auto next = std::lower_bound(stresses.begin(), stresses.end(), s);
        const bool first = next == stresses.begin();
        const bool last = next == stresses.end();
        const int before = first ? -1 : *(next - 1);
        bool takes = false;
        if (last)
            takes = s - before >= 2 && !first;
        else if (first)
            takes = *next > 3 && *next - s >= 2;
        else
            takes = *next - before > 3 && s - before >= 2 && *next - s >= 2;
        if (takes)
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
        QList<int> stresses = freeStresses(line, &choices, false);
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
        reading.stresses.append(freeStresses(line, &choices, true));
        reading.choices.append(std::move(choices));
        reading.feet.append(0);
    }
    return reading;
}

int stressCount(const QList<LineStressing> &lines) {
    int count = 0;
    for (const LineStressing &line : lines)
        count += int(line.certain.size() + line.ambiguous.size());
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

bool isStrongPlace(Metre metre, int syllable) {
    const Foot *foot = footOf(metre);
    return foot && strong(*foot, syllable);
}

MetreReading readMetre(const QList<LineStressing> &lines) {
    // the metre is read from the words whose stress is certain: without two of them there is
    // nothing to read it from
    int certain = 0;
    for (const LineStressing &line : lines)
        certain += int(line.certain.size());
    if (certain < 2)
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
    // a slip or two is a classic metre's licence; more, and the dolnik may fit better
    const int licensedSlips = std::max(1, int(lines.size()) / 4);
    if (bestFit.slips <= licensedSlips)
        return best;
    bool dolnik = false;
    MetreReading dolnikLines = dolnikReading(lines, &dolnik);
    if (dolnik)
        return dolnikLines;
    const int allowedSlips = std::max(1, stressCount(lines) / 7);
    if (bestFit.slips <= allowedSlips && bestFit.slips < int(lines.size()) + 1)
        return best;
    return unknownReading(lines);
}

} // namespace ruvo::verse
