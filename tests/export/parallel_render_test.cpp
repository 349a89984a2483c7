// The WAV export's render on several synthesizers at once: the mix sounds as one synthesizer's
// render, the parts share the channels and keys out whole, the render kept for the writing
// pass writes what a second render writes, and the loudness measured in parallel is the
// loudness measured in one pass.

#include "export/export_file.h"
#include "export/loudness_meter.h"
#include "export/parallel_loudness.h"
#include "export/synth_parts.h"
#include "export_test_util.h"
#include "platform/virtual/virtual_sound_services.h"
#include "support/loudness.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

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

/// How far `other` lies from `reference`, in dB below the reference's peak: its RMS and its
/// largest difference, and the share of the synthesizer's 64-frame blocks whose RMS difference
/// passes -60 dB.
struct Difference {
    double rmsDb = 0.0;
    double maxDb = 0.0;
    double loudBlocks = 0.0;
};
Difference differenceOf(const WavReading &reference, const WavReading &other) {
    constexpr std::size_t kBlockSamples = 64 * 2;
    double peak = 0.0;
    for (float sample : reference.samples)
        peak = std::max(peak, std::fabs(double(sample)));
    const double floor = peak * 1.0e-3; // -60 dB
    double largest = 0.0, squares = 0.0;
    std::size_t blocks = 0, loud = 0;
    const std::size_t n = std::max(reference.samples.size(), other.samples.size());
    for (std::size_t start = 0; start < n; start += kBlockSamples, ++blocks) {
        double blockSquares = 0.0;
        const std::size_t end = std::min(n, start + kBlockSamples);
        for (std::size_t i = start; i < end; ++i) {
            const double a = i < reference.samples.size() ? reference.samples[i] : 0.0;
            const double b = i < other.samples.size() ? other.samples[i] : 0.0;
            largest = std::max(largest, std::fabs(a - b));
            blockSquares += (a - b) * (a - b);
        }
        squares += blockSquares;
        loud += std::sqrt(blockSquares / double(end - start)) > floor;
    }
    const auto db = [peak](double value) {
        return value > 0.0 ? 20.0 * std::log10(value / peak) : -HUGE_VAL;
    };
    return {db(std::sqrt(squares / double(n))), db(largest), double(loud) / double(blocks)};
}

class ParallelRender : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    WavReading rendered(const QString &name, const WavOptions &options) {
        const QString path = m_dir.filePath(name);
        const ExportResult result = writePerformance(sampleComposition(), path, options);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return readWav(path);
    }
    static WavOptions onSynthesizers(int count) {
        WavOptions options;
        options.synthesizers = count;
        return options;
    }
    QTemporaryDir m_dir;
};

// The parts' sum is what one synthesizer renders but for the first block (64 frames, 1.5 ms)
// of some notes: FluidSynth starts a voice a little differently after other voices than after
// none (a closed hi-hat or a note of another channel before it in the same synthesizer). Those
// blocks make the whole difference, named here; the length and the loudness do not change.
TEST_F(ParallelRender, TheMixSoundsAsOneSynthesizerButForSomeNoteStarts) {
    const WavReading one = rendered("one.wav", onSynthesizers(1));
    ASSERT_TRUE(one.ok);
    ASSERT_GT(one.frames(), 0u);
    const Loudness oneLoudness = measureLoudness(one.samples, one.channels, one.sampleRate);
    for (int synthesizers : {2, 3, 12}) {
        SCOPED_TRACE(synthesizers);
        const WavReading mix =
            rendered(QString("mix%1.wav").arg(synthesizers), onSynthesizers(synthesizers));
        ASSERT_TRUE(mix.ok);
        const Difference difference = differenceOf(one, mix);
        const Loudness loudness = measureLoudness(mix.samples, mix.channels, mix.sampleRate);
        std::printf("%2d synthesizers: difference %.1f dB RMS below the peak, at most %.1f dB; "
                    "%.2f %% of the 64-frame blocks above -60 dB; loudness %+.3f LU\n",
                    synthesizers, difference.rmsDb, difference.maxDb, 100.0 * difference.loudBlocks,
                    loudness.integratedLufs - oneLoudness.integratedLufs);
        EXPECT_EQ(mix.frames(), one.frames());
        EXPECT_LE(difference.rmsDb, -50.0);
        EXPECT_LE(difference.loudBlocks, 0.01) << "only single blocks at note starts differ";
        EXPECT_NEAR(loudness.integratedLufs, oneLoudness.integratedLufs, 0.05);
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

// Every note message is played by one part exactly, the drums whole, other messages by every
// part of their channel.
TEST(SynthParts, EveryNoteIsPlayedOnceAndTheDrumsStayWhole) {
    const Performance &performance = sampleComposition();
    for (int synthesizers : {1, 2, 3, 4, 8, 12}) {
        SCOPED_TRACE(synthesizers);
        const std::vector<SynthPart> plan = planSynthParts(performance, synthesizers);
        EXPECT_LE(int(plan.size()), synthesizers);
        std::map<int, int> partsOfChannel;
        for (const SynthPart &part : plan)
            for (int channel = 0; channel < 16; ++channel)
                if (part.channels & (1u << channel))
                    ++partsOfChannel[channel];
        if (synthesizers >= 3)
            EXPECT_EQ(partsOfChannel[9], 1);
        for (const PerformanceEvent &event : performance.events) {
            if (event.kind != PerformanceEvent::Midi)
                continue;
            int players = 0;
            for (const SynthPart &part : plan)
                players += part.plays(event.message);
            const int status = int(event.message & 0xFF);
            const bool note = (status & 0xF0) == 0x80 || (status & 0xF0) == 0x90;
            ASSERT_EQ(players, note ? 1 : partsOfChannel[status & 0x0F]) << std::hex << status;
        }
    }
    // the busy melody gets the most synthesizers
    const std::vector<SynthPart> plan = planSynthParts(performance, 12);
    EXPECT_EQ(plan.size(), 12u);
    int melodyParts = 0;
    for (const SynthPart &part : plan)
        melodyParts += part.channels == 1;
    EXPECT_GE(melodyParts, 4);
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

} // namespace
} // namespace ruvo::testing
