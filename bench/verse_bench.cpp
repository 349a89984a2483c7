// Speed and memory of the verse reading on one core: a 10 MiB poem made of the classic stanzas
// of tests/data/verse (about 45,000 stanzas), read once with the poem's own marks (no stress
// source asked) and once unmarked through espeak-ng (its answers cached per word, as verse
// repeats its words). The yardstick run beside it is the conversion of the same text into
// notes, one pass over every character: the printed ratio is what a machine's speed leaves
// alone. Memory: the growth of the peak resident size while the stanzas are read, per input
// byte, and what the stanzas read keep.

#include "conversion/conversion.h"
#include "notation/vowel_table.h"
#include "platform/espeak/espeak_stress_source.h"
#include "verse/scansion.h"

#include "bench/classic_stanzas.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

namespace {

class NoWords final : public ruvo::StressSource {
public:
    std::optional<int> stressedVowel(const QString &) override { return std::nullopt; }
};

// `stanzas` over and over, a blank line between them, up to `utf8Bytes`.
QString poemOf(const QStringList &stanzas, qsizetype utf8Bytes, qsizetype *count) {
    QString text;
    qsizetype bytes = 0;
    *count = 0;
    for (qsizetype i = 0; bytes < utf8Bytes; ++i) {
        const QString &stanza = stanzas.at(i % stanzas.size());
        text += stanza + QStringLiteral("\r\n");
        bytes += stanza.toUtf8().size() + 2;
        ++*count;
    }
    return text;
}

template <typename F> double bestSeconds(F &&run, int repeats) {
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main() {
    constexpr qsizetype kBytes = qsizetype(10) << 20;
    const QStringList stanzas = ruvo::bench::classicStanzas();
    if (stanzas.isEmpty()) {
        std::fprintf(stderr, "verse_bench: no stanzas in tests/data/verse/classics.txt\n");
        return 1;
    }
    ruvo::EspeakStressSource espeak;
    if (!espeak.isAvailable()) {
        std::fprintf(stderr, "verse_bench: %s\n", espeak.errorText().toUtf8().constData());
        return 1;
    }
    qsizetype stanzaCount = 0;
    const QString unmarked = poemOf(stanzas, kBytes, &stanzaCount);
    QStringList markedStanzas;
    {
        ruvo::verse::VerseReader marker(espeak);
        for (const QString &stanza : stanzas)
            markedStanzas.append(marker.markText(stanza));
    }
    qsizetype markedCount = 0;
    const QString marked = poemOf(markedStanzas, kBytes, &markedCount);
    const qsizetype markedBytes = marked.toUtf8().size();

    // memory first, while the peak is still the text's own
    NoWords none;
    ruvo::verse::VerseReader markedReader(none);
    const long peakBefore = peakResidentKiB();
    const size_t heldBefore = mallinfo2().uordblks;
    qsizetype readCount = 0;
    {
        const QList<ruvo::verse::Stanza> read = markedReader.read(marked);
        readCount = read.size();
        const size_t held = mallinfo2().uordblks - heldBefore;
        const long peakGrowth = peakResidentKiB() - peakBefore;
        std::printf("verse memory: peak grows %.1f bytes per input byte, the stanzas read keep "
                    "%.1f bytes per input byte (%lld stanzas, %.1f MiB)\n",
                    double(peakGrowth) * 1024.0 / double(markedBytes),
                    double(held) / double(markedBytes), static_cast<long long>(readCount),
                    double(markedBytes) / double(1 << 20));
    }

    const double markedSeconds = bestSeconds([&] { (void)markedReader.read(marked); }, 3);
    ruvo::verse::VerseReader espeakReader(espeak);
    (void)espeakReader.read(unmarked); // every word asked once
    const double unmarkedSeconds = bestSeconds([&] { (void)espeakReader.read(unmarked); }, 3);
    const ruvo::VowelTable table;
    const QString strip = ruvo::defaultStripSet();
    const double conversionSeconds = bestSeconds(
        [&] { (void)ruvo::convertToNotes(marked, strip, table, table.pauseCode()); }, 3);

    std::printf("verse reading of %.1f MiB, %lld stanzas of 2 to 7 lines, on one core:\n",
                double(markedBytes) / double(1 << 20), static_cast<long long>(markedCount));
    std::printf("  marked:   %.3f s, %.0f stanzas/s, %.1f MiB/s, %.1f x the conversion\n",
                markedSeconds, double(markedCount) / markedSeconds,
                double(markedBytes) / double(1 << 20) / markedSeconds,
                markedSeconds / conversionSeconds);
    std::printf("  unmarked (espeak-ng, cached): %.3f s, %.0f stanzas/s, %.1f x the conversion\n",
                unmarkedSeconds, double(stanzaCount) / unmarkedSeconds,
                unmarkedSeconds / conversionSeconds);
    std::printf("  yardstick, the conversion of the marked text: %.3f s, %.1f MiB/s\n",
                conversionSeconds, double(markedBytes) / double(1 << 20) / conversionSeconds);
    return 0;
}
