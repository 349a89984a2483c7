// The tone generator rendered directly, as the audio callback would: length, pitch, fades,
// band limit, and the handover between the window thread and the audio thread.

#include "platform/audio/tone_generator.h"
#include "support/signal_analysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ruvo {
namespace {

using testing::Span;

constexpr int kRate = 48000;
constexpr int kBlock = 256;

/// Renders blocks until the tone is finished (or `maxFrames`), returning the left channel.
std::vector<float> renderTone(ToneGenerator &generator, std::size_t maxFrames = 10 * kRate) {
    std::vector<float> left;
    std::vector<float> block(2 * kBlock);
    // The tone has been started but not yet rendered, so begun() does not count it and one more is
    // its sequence number. Callers must start exactly one tone and render nothing before calling
    // this; with two waiting, the loop would stop at the end of the first.
    const std::uint64_t seq = generator.begun() + 1;
    while (left.size() < maxFrames) {
        // render() adds to what the buffer holds, so without this the previous block would be
        // mixed into the new one.
        std::fill(block.begin(), block.end(), 0.0f);
        generator.render(block.data(), kBlock, kRate);
        for (int i = 0; i < kBlock; ++i) {
            left.push_back(block[2 * i]);
            EXPECT_EQ(block[2 * i], block[2 * i + 1]) << "both channels carry the tone";
        }
        // Tested after the whole block is stored, so the result includes the silence behind the
        // tone and its length is a multiple of 256 frames.
        if (generator.finished() >= seq)
            break;
    }
    return left;
}

TEST(ToneGenerator, SoundsItsFrequencyForItsDurationAndThenStops) {
    struct Case {
        int hz;
        int ms;
    };
    for (const Case c : {Case{440, 500}, Case{185, 125}, Case{65, 250}, Case{15804, 100}}) {
        SCOPED_TRACE(c.hz);
        ToneGenerator generator;
        // For example, 125 ms gives 125 * 48000 / 1000 = 6000 frames.
        const std::int64_t frames = std::int64_t{c.ms} * kRate / 1000;
        ASSERT_NE(generator.start(c.hz, frames, kRate), 0u);
        const std::vector<float> out = renderTone(generator);
        const auto spans = testing::soundSpans(out, 1e-6f, kRate / 20);
        ASSERT_EQ(spans.size(), 1u);
        // The fades begin and end at exactly zero, so the sound is the tone's frames but two.
        EXPECT_NEAR(static_cast<double>(spans[0].length()), static_cast<double>(frames), 2.0);
        // 480 frames are 10 ms, which keeps both fades out of the measurement. The 100 ms case
        // still leaves about 3840 frames.
        const Span middle{spans[0].begin + 480, spans[0].end - 480};
        // For 440 Hz the search runs from 220 to 1540 Hz, which takes in the third harmonic at
        // 1320 Hz, so the fundamental has to be the stronger of the two. The cap matters for 15804
        // Hz, where 3.5 times the pitch is far above the 24 kHz a 48 kHz signal can hold.
        const double found = testing::strongestFrequency(out, middle, kRate, c.hz / 2.0,
                                                         std::min(20000.0, 3.5 * c.hz));
        EXPECT_NEAR(found, c.hz, 0.5);
        // Nothing after the end.
        std::vector<float> after(2 * kBlock, 0.0f);
        generator.render(after.data(), kBlock, kRate);
        for (float v : after)
            EXPECT_EQ(v, 0.0f);
    }
}

TEST(ToneGenerator, FadesInAndOutWithoutAClick) {
    ToneGenerator generator;
    ASSERT_NE(generator.start(440, kRate / 2, kRate), 0u);
    const std::vector<float> out = renderTone(generator);
    const auto spans = testing::soundSpans(out, 1e-6f, kRate / 20);
    ASSERT_EQ(spans.size(), 1u);
    const std::size_t ms = kRate / 1000;
    // Leaving out 100 ms at both ends of the 500 ms tone gives a 300 ms reference level without
    // fades.
    const double steady = testing::rms(out, {spans[0].begin + 100 * ms, spans[0].end - 100 * ms});
    const double first = testing::rms(out, {spans[0].begin, spans[0].begin + ms});
    const double last = testing::rms(out, {spans[0].end - ms, spans[0].end});
    EXPECT_LT(first, 0.1 * steady);
    EXPECT_LT(last, 0.1 * steady);
    // The fade is over within 5 ms.
    const double afterFade = testing::rms(out, {spans[0].begin + 5 * ms, spans[0].begin + 15 * ms});
    EXPECT_NEAR(afterFade, steady, 0.02 * steady);
    EXPECT_LE(*std::max_element(out.begin(), out.end()), ToneGenerator::kLevel + 1e-4f);
}

TEST(ToneGenerator, HighNotesHaveNoAliases) {
    // A naive 7 kHz square wave at 48 kHz folds its harmonics 35, 49, 63 kHz... back to 13, 1
    // and 15 kHz. The band-limited one has only 7 and 21 kHz.
    ToneGenerator generator;
    ASSERT_NE(generator.start(7000, kRate, kRate), 0u);
    const std::vector<float> out = renderTone(generator);
    // Frames 4800 to 43200 are 0.8 s, a whole number of cycles of every frequency measured below,
    // so the fundamental does not leak into the alias readings.
    const Span middle{kRate / 10, kRate - kRate / 10};
    const double fundamental = testing::goertzelPower(out, middle, 7000, kRate);
    // The third harmonic of a square wave has a third of the amplitude and so a ninth of the
    // power; a twentieth leaves some room. This catches a band limit that cuts too low.
    EXPECT_GT(testing::goertzelPower(out, middle, 21000, kRate), fundamental / 20.0);
    // The last two come from higher harmonics: 133 kHz folds to 144 - 133 = 11 kHz, and 147 kHz to
    // 147 - 144 = 3 kHz.
    for (double alias : {13000.0, 1000.0, 15000.0, 11000.0, 3000.0}) {
        SCOPED_TRACE(alias);
        EXPECT_LT(testing::goertzelPower(out, middle, alias, kRate), fundamental * 1e-6);
    }
}

TEST(ToneGenerator, SoundsFromThePcSpeakersLowestNoteToTheNyquistLimit) {
    struct Case {
        int hz;
        int rate;
        bool sounds;
    };
    // The upper bound is exclusive and follows the rate: half of 44100 is 22050, which is refused,
    // while 22049 sounds. Zero and negative pitches fall under the lower bound of 37 Hz.
    for (const Case c :
         {Case{36, 48000, false}, Case{37, 48000, true}, Case{0, 48000, false},
          Case{-440, 48000, false}, Case{23999, 48000, true}, Case{24000, 48000, false},
          Case{32767, 48000, false}, Case{22049, 44100, true}, Case{22050, 44100, false}}) {
        EXPECT_EQ(ToneGenerator::canSound(c.hz, c.rate), c.sounds) << c.hz << " at " << c.rate;
    }
}

TEST(ToneGenerator, TakesTwoTonesAtATimeAndPlaysThemBackToBack) {
    ToneGenerator generator;
    EXPECT_TRUE(generator.idle());
    const std::uint64_t first = generator.start(440, 1000, kRate);
    ASSERT_NE(first, 0u);
    EXPECT_FALSE(generator.idle());
    EXPECT_EQ(generator.start(880, 1000, kRate), first + 1) << "the next one waits";
    // A refusal returns 0 and uses up no sequence number: the start after the render below gets
    // first + 2.
    EXPECT_EQ(generator.start(660, 1000, kRate), 0u) << "two are handed over already";
    // 2048 frames hold both tones of 1000 frames with 48 to spare, so a single render call has to
    // pass from one to the other inside the block.
    std::vector<float> block(2 * 2048, 0.0f);
    generator.render(block.data(), 2048, kRate);
    EXPECT_EQ(generator.finished(), first + 1);
    EXPECT_EQ(generator.startFrame(first + 1), generator.startFrame(first) + 1000);
    EXPECT_TRUE(generator.idle());
    EXPECT_EQ(generator.start(660, 1000, kRate), first + 2);
}

TEST(ToneGenerator, DropsACancelledToneThatHasNotBegun) {
    ToneGenerator generator;
    const std::uint64_t seq = generator.start(440, kRate, kRate);
    generator.cancel(seq);
    std::vector<float> block(2 * kBlock, 0.0f);
    generator.render(block.data(), kBlock, kRate);
    for (float v : block)
        EXPECT_EQ(v, 0.0f);
    // A dropped tone still counts as finished, so a loop waiting for its number, like the one in
    // renderTone, comes to an end. That begun() stays below the number tells it from a tone that
    // sounded.
    EXPECT_EQ(generator.finished(), seq);
    EXPECT_LT(generator.begun(), seq);
    EXPECT_TRUE(generator.idle());
}

TEST(ToneGenerator, AddsToWhatTheOtherSourcesRendered) {
    ToneGenerator generator;
    ASSERT_NE(generator.start(440, kRate / 10, kRate), 0u);
    // A value other than zero shows whether render() adds to the buffer or overwrites it.
    std::vector<float> block(2 * kBlock, 0.25f);
    generator.render(block.data(), kBlock, kRate);
    EXPECT_EQ(block[0], 0.25f) << "the fade starts at zero";
    bool changed = false;
    for (float v : block)
        changed = changed || v != 0.25f;
    EXPECT_TRUE(changed);
}

} // namespace
} // namespace ruvo
