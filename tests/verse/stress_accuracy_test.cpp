// The automatic stress of `ruvo-cli stress` (espeak-ng, words of two readings and the source's
// slips placed by the metre) against the hand-marked classics: the shares it reaches are held
// at the floor measured, above the goal of 97 %. bench/stress_accuracy prints them with every
// miss.

#include "platform/espeak/espeak_stress_source.h"
#include "verse/stress_accuracy.h"

#include "support/printers.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ruvo::verse {
namespace {

TEST(StressAccuracy, TheHandMarkedClassicsAsTheHandAndTheMetreStressThem) {
    const QList<accuracy::HandStanza> stanzas =
        accuracy::handStanzas(QStringLiteral(RUVO_TEST_DATA_DIR "/verse/stressed_classics.txt"));
    ASSERT_GE(stanzas.size(), 30);
    EspeakStressSource source;
    ASSERT_TRUE(source.isAvailable()) << source.errorText().toStdString();
    VerseReader reader(source);
    const accuracy::StressAccuracy result = accuracy::measure(reader, stanzas);
    ASSERT_GE(result.words, 500);
    std::printf("stress accuracy: %d of %d words as by hand (%.1f %%), %d of %d on a strong place "
                "(%.1f %%)\n",
                result.asByHand, result.words, result.asByHandShare(), result.onStrongPlace,
                result.classicWords, result.onStrongPlaceShare());
    EXPECT_GE(result.asByHandShare(), 99.0) << result.misses.join(u'\n').toStdString();
    EXPECT_GE(result.onStrongPlaceShare(), 99.1) << result.misses.join(u'\n').toStdString();
}

// The measure itself: a word stressed otherwise than by hand is a miss, one off the metre is
// counted off it, and words of one syllable are left out.
TEST(StressAccuracy, CountsTheWordsTheMarkingStressesOtherwise) {
    class Backwards final : public StressSource {
    public:
        std::optional<int> stressedVowel(const QString &word) override {
            return vowelCount(word) - 1; // the last vowel, whatever the word
        }
    } source;
    VerseReader reader(source);
    accuracy::HandStanza stanza;
    stanza.metre = Metre::Trochee;
    stanza.title = QStringLiteral("t");
    stanza.text = QStringLiteral("Бу'ря мгло'ю не'бо кро'ет,\n");
    const accuracy::StressAccuracy result = accuracy::measure(reader, {stanza});
    EXPECT_EQ(result.words, 4);
    EXPECT_EQ(result.handOnStrongPlace, 4);
    // every stress a syllable late: the line reads as an iamb, off the trochee given
    EXPECT_EQ(result.asByHand, 0);
    EXPECT_EQ(result.onStrongPlace, 0);
    EXPECT_EQ(result.misses.size(), 4);
}

} // namespace
} // namespace ruvo::verse
