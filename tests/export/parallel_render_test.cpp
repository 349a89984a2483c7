// The WAV export's render on several synthesizers at once: the mix sounds as one synthesizer's
// render, the parts share the channels and spans of time out so that every note is struck once
// and ended where it sounds, the render kept for the writing pass writes what a second render
// writes, and the loudness measured in parallel is the loudness measured in one pass.

#include "export/export_file.h"
#include "export/loudness_meter.h"
#include "export/parallel_loudness.h"
#include "export/synth_parts.h"
#include "export_test_util.h"
#include "platform/synth/sound_font.h"
#include "platform/synth/synth_renderer.h"
#include "platform/virtual/virtual_sound_services.h"
#include "support/loudness.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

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
    for (int synthesizers : {2, 3, 6, 12}) {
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

// Where a note is struck on one part and its key struck again, or released, in the span of the
// next, the note ends on its own part when one synthesizer ends it: else the organ would sound
// on to the end. An organ that sends to the chorus has it on both parts, in step.
TEST_F(ParallelRender, ANoteEndsWhereItSoundsWhenItsKeyIsStruckOrReleasedInTheNextSpan) {
    struct Case {
        const char *name;
        Performance performance;
        std::uint32_t secondNoteMs;
    };
    const Case cases[] = {
        {"struck again", organPerformance({{0, noteOn(60)}, {2150, noteOn(60)}}, 4000), 2150},
        {"released",
         organPerformance({{0, noteOn(60)}, {1900, noteOn(64)}, {2500, noteOff(60)}}, 4000), 1900},
        {"through the chorus",
         organPerformance({{0, noteOn(60)}, {2150, noteOn(60)}, {2150, noteOn(67)}}, 4000,
                          kPercussiveOrgan),
         2150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SynthPart> plan = planSynthParts(c.performance, 2);
        ASSERT_EQ(plan.size(), 2u);
        ASSERT_TRUE(plan[0].strikes(0, 0) && plan[1].strikes(0, c.secondNoteMs))
            << "the second note is struck on the second part";
        const WavReading one = rendered("one.wav", onSynthesizers(1), c.performance);
        const WavReading two = rendered("two.wav", onSynthesizers(2), c.performance);
        ASSERT_TRUE(one.ok && two.ok);
        ASSERT_GT(one.frames(), 0u);
        const Difference difference = differenceOf(one, two);
        EXPECT_EQ(two.frames(), one.frames());
        EXPECT_LE(difference.rmsDb, -50.0);
        EXPECT_LE(difference.loudBlocks, 0.01);
    }
}

/// `performance` up to its end as one synthesizer with its chorus plays it, each message at the
/// frame of its time.
std::vector<float> playedBySynthesizer(const Performance &performance, int rate) {
    SynthRenderer synth(findSoundFont(), rate);
    EXPECT_TRUE(synth.loaded());
    std::vector<float> samples;
    const auto renderUntil = [&](std::int64_t frame) {
        const auto from = std::int64_t(samples.size() / 2);
        if (frame <= from)
            return;
        samples.resize(std::size_t(frame) * 2);
        synth.render(samples.data() + from * 2, int(frame - from));
    };
    for (const PerformanceEvent &event : performance.events) {
        renderUntil(std::int64_t(event.ms) * rate / 1000);
        synth.handle(event.message);
    }
    renderUntil(std::int64_t(performance.endMs) * rate / 1000);
    return samples;
}

// The export leaves the chorus out only where it is silent: whether it runs (an organ that
// sends to it) or not (one that does not), the file holds what the synthesizer plays with its
// chorus, at the export's gain, to within the 16 bits of the file.
TEST_F(ParallelRender, TheExportSoundsAsTheSynthesizerWithItsChorus) {
    for (const std::uint32_t organ : {kDrawbarOrgan, kPercussiveOrgan}) {
        SCOPED_TRACE(organ);
        const Performance performance = organPerformance(
            {{0, noteOn(60)}, {1000, noteOn(64)}, {2150, noteOn(60)}, {3000, noteOff(64)}}, 4000,
            organ);
        const std::vector<float> played = playedBySynthesizer(performance, 44100);
        for (int synthesizers : {1, 2}) {
            SCOPED_TRACE(synthesizers);
            const WavReading file =
                rendered("organ.wav", onSynthesizers(synthesizers), performance);
            ASSERT_TRUE(file.ok);
            ASSERT_GE(file.samples.size(), played.size());
            double both = 0.0, squares = 0.0, peak = 0.0;
            for (std::size_t i = 0; i < played.size(); ++i) {
                both += double(file.samples[i]) * played[i];
                squares += double(played[i]) * played[i];
            }
            const double gain = both / squares;
            double difference = 0.0;
            for (std::size_t i = 0; i < played.size(); ++i) {
                const double wanted = gain * played[i];
                difference = std::max(difference, std::fabs(file.samples[i] - wanted));
                peak = std::max(peak, std::fabs(wanted));
            }
            EXPECT_LT(20.0 * std::log10(difference / peak), -60.0);
        }
    }
}

// Every note-on is struck by one part exactly, and its note-off and key pressure go to that
// part; a key struck again on another part ends the note before it there first. The drums
// stay whole, and the other messages go to every part of their channel.
TEST(SynthParts, EveryNoteIsStruckOnceAndEndedWhereItSounds) {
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
        if (synthesizers >= 3) {
            EXPECT_EQ(partsOfChannel[9], 1);
        }
        std::vector<PartRouter> routers;
        for (std::size_t part = 0; part < plan.size(); ++part)
            routers.emplace_back(plan, part);
        std::map<int, std::size_t> soundsOn; // channel << 8 | key -> the part of its last note
        int handedOver = 0;
        for (const PerformanceEvent &event : performance.events) {
            if (event.kind != PerformanceEvent::Midi)
                continue;
            const int status = int(event.message & 0xFF), channel = status & 0x0F;
            const int key = channel << 8 | int((event.message >> 8) & 0x7F);
            const bool strike = (status & 0xF0) == 0x90 && (event.message >> 16) != 0;
            const bool note = (status & 0xF0) == 0x80 || (status & 0xF0) == 0x90;
            int players = 0;
            std::optional<std::size_t> striker;
            for (std::size_t part = 0; part < plan.size(); ++part) {
                std::array<std::uint32_t, 2> played{};
                const int count = routers[part].route(event.ms, event.message, played);
                if (count == 0)
                    continue;
                ++players;
                const bool handsOver = count == 2 || (strike && played[0] != event.message);
                if (handsOver) {
                    ++handedOver;
                    ASSERT_EQ(soundsOn.at(key), part) << "the note before ends where it sounds";
                    EXPECT_EQ(played[0], 0x80u | (event.message & 0x7F0F));
                }
                if (!note || played[count - 1] != event.message)
                    continue;
                if (strike) {
                    EXPECT_FALSE(striker) << "struck once";
                    striker = part;
                } else if (soundsOn.count(key)) {
                    EXPECT_EQ(soundsOn[key], part) << "a note-off goes where its note sounds";
                }
            }
            if (striker)
                soundsOn[key] = *striker;
            if (strike) {
                EXPECT_TRUE(striker) << "struck once";
            }
            if (!note) {
                EXPECT_EQ(players, partsOfChannel[channel]) << std::hex << status;
            } else if (!strike) {
                EXPECT_EQ(players, 1) << std::hex << status;
            }
        }
        if (plan.size() == 1) {
            EXPECT_EQ(handedOver, 0);
        }
    }
    // every synthesizer takes its turn of the melody and the bass, one the drums too
    const std::vector<SynthPart> plan = planSynthParts(performance, 12);
    ASSERT_EQ(plan.size(), 12u);
    int drums = 0;
    for (int turn = 0; turn < 12; ++turn) {
        const SynthPart &part = plan[std::size_t(turn)];
        EXPECT_EQ(part.turnChannels, 0x0003);
        EXPECT_EQ(part.turns, 12);
        EXPECT_EQ(part.turn, turn);
        drums += (part.channels & 0x0200) != 0;
    }
    EXPECT_EQ(drums, 1);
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
