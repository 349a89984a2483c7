// Prints how often the automatic stress (espeak-ng, the homographs and words of two readings
// placed by the metre: what `ruvo-cli stress` marks) agrees with the hand-marked classics of
// tests/data/verse/stressed_classics.txt, how often it stands on a strong place of the known
// metre, and each word it stresses otherwise than the hand. Beside it, as a yardstick, the
// stress marker alone (espeak-ng's stress, no metre).

#include "verse/stress_accuracy.h" // tests/verse
#include "conversion/stress_marks.h"
#include "platform/espeak/espeak_stress_source.h"

#include <cstdio>

int main() {
    using namespace ruvo::verse;
    const QList<accuracy::HandStanza> stanzas =
        accuracy::handStanzas(QStringLiteral(RUVO_TEST_DATA_DIR "/verse/stressed_classics.txt"));
    if (stanzas.isEmpty()) {
        std::fprintf(stderr,
                     "stress_accuracy: no stanzas in tests/data/verse/stressed_classics.txt\n");
        return 1;
    }
    ruvo::EspeakStressSource espeak;
    if (!espeak.isAvailable()) {
        std::fprintf(stderr, "stress_accuracy: %s\n", espeak.errorText().toUtf8().constData());
        return 1;
    }
    VerseReader reader(espeak);
    const accuracy::StressAccuracy result = accuracy::measure(reader, stanzas);
    for (const QString &miss : result.misses)
        std::printf("  %s\n", miss.toUtf8().constData());
    for (const QString &word : result.handOffMetre)
        std::printf("  off the metre by hand: %s\n", word.toUtf8().constData());
    std::printf("stress accuracy over %lld hand-marked stanzas, %d words of several syllables:\n",
                static_cast<long long>(stanzas.size()), result.words);
    std::printf("  as the hand marks: %d (%.1f %%)\n", result.asByHand, result.asByHandShare());
    std::printf("  on a strong place of the metre (%d words of classic metres): %d (%.1f %%); "
                "the hand's own: %.1f %%\n",
                result.classicWords, result.onStrongPlace, result.onStrongPlaceShare(),
                result.handOnStrongPlaceShare());
    ruvo::StressMarker marker(espeak);
    const accuracy::StressAccuracy alone = accuracy::measureMarking(
        [&](const QString &text) { return marker.markText(text); }, stanzas);
    std::printf("  yardstick, the stress marker without the metre: %d (%.1f %%) as the hand, "
                "%.1f %% on a strong place\n",
                alone.asByHand, alone.asByHandShare(), alone.onStrongPlaceShare());
    return 0;
}
