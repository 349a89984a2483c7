// The voice's own parts on sounds made here: a vowel of known pitch and formants re-sung by
// TD-PSOLA at other pitches and lengths, the letters each note of a word sings, and the sung
// timeline's silence at a pause. The whole voice on espeak-ng's syllables is measured in
// tests/export/sung_export_test.cpp.

#include "support/pitch.h"
#include "voice/pitch_marks.h"
#include "voice/psola.h"
#include "voice/sung_letters.h"
#include "voice/sung_voice.h"
#include "voice/syllable_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ruvo::testing {
namespace {

constexpr int kRate = 44100;

/// A vowel-like sound: a pulse a period at `hz`, rung through two resonances (700 and 1200 Hz,
/// as an "а"), `ms` long.
std::vector<float> spokenVowel(double hz, int ms) {
    const auto frames = static_cast<std::size_t>(ms * kRate / 1000);
    std::vector<float> out(frames, 0.0f);
    const double period = kRate / hz;
    for (double at = 0; at < static_cast<double>(frames); at += period)
        out[static_cast<std::size_t>(at)] = 1.0f;
    for (const double formant : {700.0, 1200.0}) {
        const double r = std::exp(-std::numbers::pi * 80.0 / kRate);
        const double c = 2 * r * std::cos(2 * std::numbers::pi * formant / kRate);
        double y1 = 0;
        double y2 = 0;
        for (float &sample : out) {
            const double y = sample + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            sample = static_cast<float>(y * 0.05);
        }
    }
    return out;
}

TEST(PitchMarks, OneMarkEveryPeriodOfAVoicedSound) {
    for (const double hz : {110.0, 220.0, 400.0}) {
        SCOPED_TRACE(hz);
        const std::vector<float> vowel = spokenVowel(hz, 200);
        const double period = voicedPeriod(vowel, 0, static_cast<int>(vowel.size()), 44, 882);
        EXPECT_NEAR(period, kRate / hz, 1.0);
        const std::vector<int> marks = pitchMarks(vowel, 0, static_cast<int>(vowel.size()), period);
        ASSERT_GT(marks.size(), 10u);
        // each a period on (the pulses lie on whole samples), none lost on the way
        for (std::size_t i = 1; i < marks.size(); ++i)
            EXPECT_NEAR(marks[i] - marks[i - 1], kRate / hz, 5.0) << "mark " << i;
        const double mean = double(marks.back() - marks.front()) / double(marks.size() - 1);
        EXPECT_NEAR(mean, kRate / hz, 0.5);
    }
}

TEST(PitchMarks, NoiseHasNoPeriod) {
    std::vector<float> noise(8820);
    unsigned state = 12345;
    for (float &sample : noise) {
        state = state * 1103515245u + 12345u;
        sample = static_cast<float>((state >> 16) & 0x7FFF) / 32768.0f - 0.5f;
    }
    EXPECT_EQ(voicedPeriod(noise, 0, static_cast<int>(noise.size()), 44, 882), 0.0);
}

TEST(Psola, SingsTheVowelAtTheAskedPitchForTheAskedLengthHeldLevel) {
    const std::vector<float> spoken = spokenVowel(180, 120);
    const double period = voicedPeriod(spoken, 0, static_cast<int>(spoken.size()), 44, 882);
    const PsolaVowel vowel{&spoken, pitchMarks(spoken, 0, static_cast<int>(spoken.size()), period)};
    struct Case {
        double hz;
        int ms;
    };
    for (const Case c : {Case{98, 400}, Case{180, 60}, Case{440, 300}, Case{880, 1000}}) {
        SCOPED_TRACE(c.hz);
        const int frames = c.ms * kRate / 1000;
        const std::vector<float> sung = singVowel(vowel, kRate / c.hz, frames);
        ASSERT_EQ(sung.size(), static_cast<std::size_t>(frames));
        const Span middle{sung.size() / 4, sung.size() * 3 / 4};
        const auto f0 = yinFundamental(sung, middle, kRate, c.hz / 1.5, c.hz * 1.5);
        ASSERT_TRUE(f0.has_value());
        EXPECT_NEAR(centsBetween(*f0, c.hz), 0.0, 5.0);
        // held level: every quarter of the middle within 1.5 dB of the middle's loudness
        const double level = rms(sung, middle);
        for (int q = 0; q < 4; ++q) {
            const std::size_t from = middle.begin + middle.length() * q / 4;
            const double part = rms(sung, {from, from + middle.length() / 4});
            EXPECT_NEAR(20 * std::log10(part / level), 0.0, 1.5) << "quarter " << q;
        }
    }
}

TEST(SungLetters, ConsonantsAfterAVowelInsideAWordGoToTheNextNote) {
    struct Case {
        std::vector<WrittenSyllable> word;
        std::vector<QString> sung;
    };
    const Case cases[] = {
        {{{"мя", false}, {"теж", false}, {"ный", true}}, {"мя", "те", "жный"}},
        {{{"Как", true}}, {"как"}},
        {{{"бу", false}, {"йный", true}}, {"бу", "йный"}},
        {{{"буй", false}, {"ный", true}}, {"буй", "ный"}},
        {{{"в\u203Fту", false}, {"ман", true}}, {"вту", "ман"}},
        {{{"солн", false}, {"ца", true}}, {"со", "лнца"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sungLetters(c.word), c.sung) << c.word.front().text.toStdString();
}

/// Syllables spoken as a consonant of noise before the vowel of spokenVowel().
class MadeSpeech final : public SpeechSounds {
public:
    std::optional<SpokenSyllable> speak(const QString &, SpeakingVoice) override {
        SpokenSyllable syllable;
        syllable.sampleRate = kRate;
        const int consonant = kRate / 20;
        unsigned state = 1;
        for (int i = 0; i < consonant; ++i) {
            state = state * 1103515245u + 12345u;
            syllable.samples.push_back(0.05f *
                                       (static_cast<float>((state >> 16) & 0xFF) / 128.0f - 1));
        }
        const std::vector<float> vowel = spokenVowel(150, 150);
        syllable.samples.insert(syllable.samples.end(), vowel.begin(), vowel.end());
        syllable.vowelBegin = consonant;
        syllable.vowelEnd = static_cast<int>(syllable.samples.size());
        return syllable;
    }
};

TEST(SungVoiceTimeline, APauseIsSilentAndTheNextConsonantComesBeforeItsNote) {
    MadeSpeech speech;
    std::vector<SungNote> notes(2);
    notes[0] = {200, 500, 220.0, QStringLiteral("са"), true, true};
    notes[1] = {1200, 1500, 330.0, QStringLiteral("са"), false, true};
    SungVoice voice(notes, speech, SpeakingVoice::High, kRate);
    std::vector<float> out(static_cast<std::size_t>(2 * kRate), 0.0f);
    voice.render(out.data(), static_cast<int>(out.size()));
    const auto frame = [](double ms) { return static_cast<std::size_t>(ms * kRate / 1000); };
    // the breath after the first note is over 20 ms after its end; the next syllable's
    // consonant begins 50 ms before its note
    for (std::size_t i = frame(525); i < frame(1145); ++i)
        ASSERT_EQ(out[i], 0.0f) << "sound in the pause at " << 1000.0 * i / kRate << " ms";
    EXPECT_GT(rms(out, {frame(1155), frame(1195)}), 0.001) << "no consonant before the note";
    const auto f0 = yinFundamental(out, {frame(1300), frame(1400)}, kRate, 200, 500);
    ASSERT_TRUE(f0.has_value());
    EXPECT_NEAR(centsBetween(*f0, 330.0), 0.0, 5.0);
}

} // namespace
} // namespace ruvo::testing
