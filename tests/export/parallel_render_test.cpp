// The WAV export's render on several threads at once, each with a share of the synthesizer's
// phases: the mix sounds as one source's render, every note is struck on one share and ended
// where it sounds, the render kept for the writing pass writes what a second render writes, and
// the loudness measured in parallel is the loudness measured in one pass.

#include "export/export_file.h"
#include "export/loudness_meter.h"
#include "export/parallel_loudness.h"
#include "export/synth_render.h"
#include "export_test_util.h"
#include "files/problem_text.h"
#include "platform/synth/synth_phase_router.h"
#include "platform/virtual/virtual_sound_services.h"
#include "support/loudness.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace ruvo::testing {
namespace {

/// The auto-composition of the sample poem, as `export --accompaniment` records it.
const Performance &sampleComposition() {
    static const Performance cached = [] {
        const ProcessRun text = runCli({"accompaniment", "--defaults", samplePoemPath()});
        EXPECT_EQ(text.exitCode, 0);
        VirtualSoundServices clock;
        return recordAutoComposition(QString::fromUtf8(text.out), 100, clock);
    }();
    return cached;
}

/// The largest difference between two renders, in 16-bit steps, and the peak of the first.
struct Difference {
    double largestSteps = 0.0;
    double peak = 0.0;
};
Difference differenceOf(const WavReading &reference, const WavReading &other) {
    Difference d;
    const std::size_t n = std::max(reference.samples.size(), other.samples.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double a = i < reference.samples.size() ? reference.samples[i] : 0.0;
        const double b = i < other.samples.size() ? other.samples[i] : 0.0;
        d.largestSteps = std::max(d.largestSteps, std::fabs(a - b) * 32768.0);
        d.peak = std::max(d.peak, std::fabs(a));
    }
    return d;
}

/// Two of TimGM6mb's organs: the second sends to the chorus.
constexpr std::uint32_t kDrawbarOrgan = 16, kPercussiveOrgan = 17;

/// A performance of the MIDI messages `messages` (ms, message) on an organ, whose notes sound
/// until they are released, ending at `endMs`.
Performance
organPerformance(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> messages,
                 std::uint32_t endMs, std::uint32_t organ = kDrawbarOrgan) {
    Performance performance;
    performance.autoComposition = true;
    performance.stepMs = 200;
    performance.endMs = endMs;
    performance.events.append({PerformanceEvent::Midi, 0, 0xC0 | organ << 8});
    for (const auto &[ms, message] : messages)
        performance.events.append({PerformanceEvent::Midi, ms, message});
    return performance;
}

std::uint32_t noteOn(int key) {
    return 0x90u | std::uint32_t(key) << 8 | 100u << 16;
}
std::uint32_t noteOff(int key) {
    return 0x80u | std::uint32_t(key) << 8;
}

class ParallelRender : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    WavReading rendered(const QString &name, const WavOptions &options,
                        const Performance &performance = sampleComposition()) {
        const QString path = m_dir.filePath(name);
        const ExportResult result = writePerformance(performance, path, options);
        EXPECT_TRUE(result.ok) << files::englishText(result.error).toStdString();
        return readWav(path);
    }
    static WavOptions onThreads(int count) {
        WavOptions options;
        options.synthThreads = count;
        return options;
    }
    QTemporaryDir m_dir;
};

// The shares' sum is one source's render but for the order in which the phases' samples are
// added: the files differ by a 16-bit step at most, here and there, with the same length and
// loudness. More threads than phases that strike notes take no more.
TEST_F(ParallelRender, TheMixOfTheSharesSoundsAsOneSource) {
    const WavReading one = rendered("one.wav", onThreads(1));
    ASSERT_TRUE(one.ok);
    ASSERT_GT(one.frames(), 0u);
    const Loudness oneLoudness = measureLoudness(one.samples, one.channels, one.sampleRate);
    for (int threads : {2, 3, 6, 12}) {
        SCOPED_TRACE(threads);
        const WavReading mix = rendered(QString("mix%1.wav").arg(threads), onThreads(threads));
        ASSERT_TRUE(mix.ok);
        const Difference difference = differenceOf(one, mix);
        const Loudness loudness = measureLoudness(mix.samples, mix.channels, mix.sampleRate);
        std::printf("%2d threads: at most %.0f steps of 16 bits apart; loudness %+.4f LU\n",
                    threads, difference.largestSteps,
                    loudness.integratedLufs - oneLoudness.integratedLufs);
        EXPECT_EQ(mix.frames(), one.frames());
        EXPECT_LE(difference.largestSteps, 1.0);
        EXPECT_NEAR(loudness.integratedLufs, oneLoudness.integratedLufs, 0.001);
    }
}

// The render is kept in a temporary file between the passes; one too long for it is rendered a
// second time, to the same samples.
TEST_F(ParallelRender, TheKeptRenderWritesWhatASecondRenderWrites) {
    WavOptions twice;
    twice.spoolLimitBytes = 0;
    std::vector<double> progress;
    twice.progress = [&progress](double done) { progress.push_back(done); };
    const WavReading kept = rendered("kept.wav", {});
    const WavReading again = rendered("again.wav", twice);
    ASSERT_TRUE(kept.ok);
    ASSERT_GT(kept.frames(), 0u);
    EXPECT_EQ(kept.samples, again.samples);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

/// The share of `shares` that plays the phase a note struck at `ms` starts on.
std::size_t shareOfStrikeAt(const std::vector<TimedSynthSource::Share> &shares, std::uint32_t ms,
                            int rate) {
    const int phase = SynthPhaseRouter().phaseAt(frameOfMs(ms, rate));
    for (std::size_t i = 0; i < shares.size(); ++i)
        if (shares[i].plays(phase))
            return i;
    return shares.size();
}

// Where a note is struck on one share and its key struck again, or released, while the next
// note of the organ sounds on another, the note ends on its own share as one source ends it:
// else the organ would sound on to the end, as loud after as before with two notes. An organ
// that sends to the chorus has it on both shares, in step.
TEST_F(ParallelRender, ANoteEndsOnItsShareWhenItsKeyIsStruckOrReleasedWhileAnotherPlays) {
    struct Case {
        const char *name;
        Performance performance;
        std::uint32_t secondNoteMs;
        /// The RMS from 3 to 4 s over the RMS before the second note at most (0: not
        /// measured).
        double laterOverEarlier;
    };
    const Case cases[] = {
        {"struck again", organPerformance({{0, noteOn(60)}, {2150, noteOn(60)}}, 4000), 2150, 1.2},
        {"released",
         organPerformance({{0, noteOn(60)}, {900, noteOn(64)}, {2500, noteOff(60)}}, 4000), 900,
         0.85},
        {"through the chorus",
         organPerformance({{0, noteOn(60)}, {2150, noteOn(60)}, {2150, noteOn(67)}}, 4000,
                          kPercussiveOrgan),
         2150, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto shares = planSynthShares(c.performance.events, 44100, 2);
        ASSERT_EQ(shares.size(), 2u);
        ASSERT_NE(shareOfStrikeAt(shares, 0, 44100), shareOfStrikeAt(shares, c.secondNoteMs, 44100))
            << "the second note is struck on the other share";
        const WavReading one = rendered("one.wav", onThreads(1), c.performance);
        const WavReading two = rendered("two.wav", onThreads(2), c.performance);
        ASSERT_TRUE(one.ok && two.ok);
        ASSERT_GT(one.frames(), 0u);
        EXPECT_EQ(two.frames(), one.frames());
        EXPECT_LE(differenceOf(one, two).largestSteps, 1.0);
        if (c.laterOverEarlier > 0.0) {
            // "released": both notes sound from 1 to 1.5 s, one from 3 s on
            const double earlier = c.secondNoteMs < 1000 ? two.rms(1000, 1500) : two.rms(500, 1500);
            EXPECT_LT(two.rms(3000, 4000) / earlier, c.laterOverEarlier) << "the note ended";
        }
    }
}

// Every phase is played by one share exactly, and the phases that strike notes are shared out
// so that no share strikes more notes than the fewest plus the largest phase's.
TEST(SynthShares, EveryPhaseHasOneShareAndTheNotesAreSharedOut) {
    const Performance &performance = sampleComposition();
    std::array<std::int64_t, SynthPhaseRouter::kPhases> strikes{};
    const SynthPhaseRouter router;
    for (const PerformanceEvent &event : performance.events)
        if (event.kind == PerformanceEvent::Midi && (event.message & 0xF0) == 0x90 &&
            (event.message >> 16) != 0)
            ++strikes[std::size_t(router.phaseAt(frameOfMs(event.ms, 44100)))];
    const auto striking =
        std::count_if(strikes.begin(), strikes.end(), [](std::int64_t n) { return n > 0; });
    ASSERT_GE(striking, 4) << "the notes fall on several phases";
    const std::int64_t largest = *std::max_element(strikes.begin(), strikes.end());
    for (int threads : {1, 2, 3, 4, 8, 12}) {
        SCOPED_TRACE(threads);
        const auto shares = planSynthShares(performance.events, 44100, threads);
        EXPECT_EQ(std::int64_t(shares.size()), std::min<std::int64_t>(threads, striking));
        std::vector<std::int64_t> load;
        for (int phase = 0; phase < SynthPhaseRouter::kPhases; ++phase) {
            int players = 0;
            for (const auto &share : shares)
                players += share.plays(phase);
            EXPECT_EQ(players, 1) << "phase " << phase;
        }
        for (const auto &share : shares) {
            std::int64_t n = 0;
            for (int phase = 0; phase < SynthPhaseRouter::kPhases; ++phase)
                n += share.plays(phase) ? strikes[std::size_t(phase)] : 0;
            EXPECT_GT(n, 0) << "every share strikes notes";
            load.push_back(n);
        }
        EXPECT_LE(*std::max_element(load.begin(), load.end()),
                  *std::min_element(load.begin(), load.end()) + largest);
    }
}

// Bursts whose true peaks lie between their samples, across the borders of the seconds that
// the peak threads measure each on its own, a few frames apart from border to border: their
// peak is the one meter's, to the last bit, and so is the loudness.
TEST(ParallelLoudness, MeasuresWhatOneMeterMeasures) {
    constexpr int kRate = 44100;
    constexpr int kSeconds = 9;
    std::vector<float> samples(2 * kSeconds * kRate);
    for (std::size_t frame = 0; frame < samples.size() / 2; ++frame) {
        const std::size_t second = (frame + kRate / 2) / kRate;
        const std::size_t border = second * kRate;
        double value = 0.1 * std::sin(double(frame) * 0.01);
        // a few frames of a quarter of the rate at 45 degrees, louder at each border, starting
        // 1 to 3 frames before it
        if (frame + 1 + second % 3 >= border && frame < border + 3)
            value = (0.2 + 0.05 * double(second)) * std::sin(M_PI / 2 * double(frame) + M_PI / 4);
        samples[2 * frame] = float(value);
        samples[2 * frame + 1] = float(-0.9 * value);
    }
    LoudnessMeter one(kRate);
    one.add(samples.data(), long(samples.size() / 2));
    ASSERT_GT(one.truePeakDbtp(), peakDb(0.6 * std::sqrt(0.5)) + 1.0)
        << "the peak lies between the samples";
    for (int threads : {1, 3}) {
        ParallelLoudness parallel(kRate, threads);
        for (std::size_t at = 0; at < samples.size(); at += 2 * 1000)
            parallel.add(samples.data() + at,
                         long(std::min<std::size_t>(1000, (samples.size() - at) / 2)));
        parallel.finish();
        EXPECT_EQ(parallel.truePeakDbtp(), one.truePeakDbtp()) << threads;
        EXPECT_EQ(parallel.integratedLufs(), one.integratedLufs()) << threads;
    }
}

// The peak threads pass over the stretches that the oversampling filter cannot lift above the
// highest peak found: the most it lifts is the gain of its strongest phase, which the signal of
// that phase's coefficients' signs (held at their highest) reaches exactly, in libebur128's
// own meter.
TEST(PartPeakMeter, TheFilterLiftsASignalByItsGainAtMost) {
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        const double gain = PartPeakMeter::filterGain(rate);
        ASSERT_GT(gain, 1.5);
        // the phase halfway between samples: taps 2, 6, ..., 46 of the 49, newest last
        constexpr int kTaps = 49;
        std::vector<float> samples;
        for (int lag = 11; lag >= 0; --lag) {
            const double m = 4 * lag + 2 - (kTaps - 1) / 2.0;
            const double c = std::sin(m * M_PI / 4) / (m * M_PI / 4);
            const float sign = c > 0 ? 0.5f : -0.5f;
            samples.insert(samples.end(), {sign, sign});
        }
        samples.resize(samples.size() + 2 * 64, 0.0f);
        LoudnessMeter meter(rate);
        meter.add(samples.data(), long(samples.size() / 2));
        EXPECT_NEAR(meter.truePeakDbtp(), peakDb(0.5 * gain), 1e-4);
    }
    EXPECT_EQ(PartPeakMeter::filterGain(96000), 0.0) << "another filter there: nothing passed over";
}

} // namespace
} // namespace ruvo::testing
