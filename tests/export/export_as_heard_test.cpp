// What is saved is what is heard: a performance played through the live output's mix (the
// synthesizer's timed source on the audio callback, each message pushed with the steady time it
// was sent at) and the same performance exported come out as the same samples, the export's
// one latency earlier; the WAV file holds them at the export's gain to within a step of its
// 16 bits.

#include "export/export_file.h"
#include "export/offline_render.h"
#include "export/synth_render.h"
#include "export_test_util.h"
#include "files/problem_text.h"
#include "platform/audio/audio_mixer.h"
#include "platform/synth/sound_font.h"
#include "platform/synth/timed_synth_source.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace ruvo::testing {
namespace {

/// A sink that keeps the floats a render hands it.
class KeptFrames final : public FrameSink {
public:
    bool write(const float *frames, std::int64_t count) override {
        samples.insert(samples.end(), frames, frames + 2 * count);
        return true;
    }
    std::vector<float> samples;
};

/// The floats the export of the MIDI messages of `performance` writes its file from (before
/// its gain), on `threads` threads.
std::vector<float> exportedFloats(const Performance &performance, int rate, int threads) {
    KeptFrames sink;
    const std::function<void(double)> progress;
    const std::function<bool()> cancelled;
    OfflineRenderer renderer(sink, rate, performance, progress, cancelled, 1.0e-7f);
    Problem error;
    EXPECT_TRUE(renderMidi(performance, renderer, QString(), threads, &error))
        << files::englishText(error).toStdString();
    return sink.samples;
}

/// `performance` as the live output plays it: each MIDI message (and, where the run ended,
/// All Notes Off on every channel, as the export releases every note there) pushed to the
/// synthesizer's source before the first callback that starts after it was sent, the
/// callbacks of 256 frames on time from the stream's start, with a latency of `kLeadFrames`;
/// `frames` frames of what the mix renders from the latency on.
constexpr std::int64_t kLeadFrames = 512; // a whole number of FluidSynth's blocks
std::vector<float> playedLive(const Performance &performance, int rate, std::size_t frames) {
    constexpr int kCallbackFrames = 256;
    constexpr std::int64_t kStartNs = 5'000'000'000;
    const auto timeOf = [rate](std::int64_t frame) {
        return kStartNs + std::llround(static_cast<double>(frame) * 1e9 / rate);
    };
    std::vector<std::pair<std::int64_t, std::uint32_t>> sent; // steady ns, message
    for (const PerformanceEvent &event : performance.events)
        if (event.kind == PerformanceEvent::Midi)
            sent.emplace_back(kStartNs + std::int64_t(event.ms) * 1'000'000, event.message);
    const std::int64_t releaseNs =
        kStartNs + std::int64_t(performance.endMs + std::uint32_t(performance.stepMs)) * 1'000'000;
    for (std::uint32_t channel = 0; channel < 16; ++channel)
        sent.emplace_back(releaseNs, 0xB0 | channel | 123u << 8);

    AudioMixer mixer;
    mixer.setLeadFrames(kLeadFrames);
    auto source = std::make_shared<TimedSynthSource>();
    const QString font = findSoundFont();
    EXPECT_TRUE(source->install(std::make_unique<SynthRenderer>(font, rate), kStartNs,
                                TimedSynthSource::chorusFor(font)));
    mixer.addSource(source);
    std::vector<float> out;
    std::vector<float> block(2 * kCallbackFrames);
    std::size_t next = 0;
    for (std::int64_t frame = 0; out.size() < 2 * (frames + kLeadFrames);
         frame += kCallbackFrames) {
        const std::int64_t nowNs = timeOf(frame);
        for (; next < sent.size() && sent[next].first < nowNs; ++next)
            EXPECT_TRUE(source->push(sent[next].second, sent[next].first));
        mixer.mix(block.data(), kCallbackFrames, rate, nowNs);
        out.insert(out.end(), block.begin(), block.end());
    }
    out.erase(out.begin(), out.begin() + 2 * kLeadFrames);
    out.resize(2 * frames);
    return out;
}

/// The largest difference between `a` and `b` over the shorter, and the peak of `a`.
struct Comparison {
    double largest = 0.0;
    double peak = 0.0;
    std::size_t firstDifferentFrame = 0;
};
Comparison compared(const std::vector<float> &a, const std::vector<float> &b) {
    Comparison c;
    c.firstDifferentFrame = std::min(a.size(), b.size()) / 2;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const double d = std::fabs(double(a[i]) - double(b[i]));
        if (d > 0.0 && c.firstDifferentFrame == std::min(a.size(), b.size()) / 2)
            c.firstDifferentFrame = i / 2;
        c.largest = std::max(c.largest, d);
        c.peak = std::max(c.peak, std::fabs(double(a[i])));
    }
    return c;
}

const Performance &sampleComposition() {
    static const Performance cached = [] {
        const ProcessRun text = runCli({"accompaniment", "--defaults", samplePoemPath()});
        EXPECT_EQ(text.exitCode, 0);
        VirtualSoundServices clock;
        return recordAutoComposition(QString::fromUtf8(text.out), 100, clock);
    }();
    return cached;
}

Performance sampleMelody() {
    const ProcessRun notes = runCli({"notes", "--defaults", samplePoemPath()});
    EXPECT_EQ(notes.exitCode, 0);
    MelodySettings settings;
    settings.midiMode = true;
    VirtualSoundServices clock;
    NoteList list;
    for (const QString &entry : QString::fromUtf8(notes.out).split(u'\n', Qt::SkipEmptyParts))
        list.append(entry);
    return recordMelody(list, {}, settings, clock);
}

/// An organ that sends to the chorus, its notes struck again on other phases and released.
Performance chorusOrgan() {
    Performance performance;
    performance.autoComposition = true;
    performance.stepMs = 200;
    performance.endMs = 3000;
    const auto on = [](std::uint32_t key) { return 0x90u | key << 8 | 100u << 16; };
    for (const auto &[ms, message] :
         std::initializer_list<std::pair<std::uint32_t, std::uint32_t>>{{0, 0xC0u | 17u << 8},
                                                                        {5, on(60)},
                                                                        {1003, on(64)},
                                                                        {1451, on(60)},
                                                                        {2200, 0x80u | 64u << 8},
                                                                        {2201, on(67)}})
        performance.events.append({PerformanceEvent::Midi, ms, message});
    return performance;
}

// The auto-composition (drums with hi-hats that cut each other, bass and melody), a melody in
// MIDI mode and an organ through the chorus: the export on one thread renders the live mix's
// samples exactly, on several threads up to the order of the additions of its phases.
TEST(ExportAsHeard, TheExportRendersWhatTheLiveMixPlays) {
    if (findSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    const struct {
        const char *name;
        Performance performance;
        int rate;
    } cases[] = {
        {"auto-composition", sampleComposition(), 44100},
        {"melody at 48 kHz", sampleMelody(), 48000},
        {"organ through the chorus", chorusOrgan(), 44100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> one = exportedFloats(c.performance, c.rate, 1);
        ASSERT_GT(one.size(), std::size_t(c.rate) * 2);
        const std::vector<float> live = playedLive(c.performance, c.rate, one.size() / 2);
        const Comparison exact = compared(live, one);
        std::printf("%s: %zu frames, peak %.3f; one thread differs by %g from frame %zu\n", c.name,
                    one.size() / 2, exact.peak, exact.largest, exact.firstDifferentFrame);
        ASSERT_GT(exact.peak, 0.01);
        ASSERT_LT(exact.peak, 1.0) << "the live mix clips at 1";
        EXPECT_EQ(exact.largest, 0.0) << "first at frame " << exact.firstDifferentFrame;
        const std::vector<float> three = exportedFloats(c.performance, c.rate, 3);
        ASSERT_EQ(three.size(), one.size());
        const Comparison shares = compared(live, three);
        std::printf("%s: three threads differ by %.2g of the peak\n", c.name,
                    shares.largest / shares.peak);
        EXPECT_LT(shares.largest, 1.0e-6 * shares.peak);
    }
}

// The file holds the live samples at one gain, in 16 bits.
TEST(ExportAsHeard, TheWavFileHoldsTheLiveSamplesAtItsGain) {
    if (findSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("composition.wav"));
    ASSERT_TRUE(writePerformance(sampleComposition(), path).ok);
    const WavReading file = readWav(path);
    ASSERT_TRUE(file.ok);
    const std::vector<float> live = playedLive(sampleComposition(), 44100, file.frames());
    double both = 0.0, squares = 0.0;
    for (std::size_t i = 0; i < file.samples.size(); ++i) {
        both += double(file.samples[i]) * live[i];
        squares += double(live[i]) * live[i];
    }
    const double gain = both / squares;
    double largestSteps = 0.0;
    for (std::size_t i = 0; i < file.samples.size(); ++i)
        largestSteps =
            std::max(largestSteps, std::fabs(file.samples[i] - gain * live[i]) * 32768.0);
    std::printf("gain %.4f, the file within %.2f steps of 16 bits\n", gain, largestSteps);
    // libsndfile cuts the floats' fractions of a step off; the gain is measured to within a
    // twentieth of a step at full scale
    EXPECT_LE(largestSteps, 1.05);
}

} // namespace
} // namespace ruvo::testing
