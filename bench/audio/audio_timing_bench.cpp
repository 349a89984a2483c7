// Timing of the speaker path on a real sound server, and the cost of the clock and the yield.
//
//   scripts/with-pulseaudio build/bin/audio_timing_bench
//
// The tone latencies are measured on the server's null sink: a second stream records its
// monitor, and each recorded sample's time is that of its capture callback less the samples
// that follow it in the buffer. Reported per tone, in milliseconds:
//   onset_ms       from the tone call to the first non-silent sample at the sink;
//   return_late_ms how long after the tone's last sample at the sink the call returns
//                  (negative: before it).

#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_tone_sink.h"
#include "platform/realtime/realtime_sound_services.h"
#include "platform/synth/sound_font.h"
#include "platform/synth/synth_renderer.h"
#include "platform/synth/timed_synth_source.h"

#include <QCoreApplication>
#include <RtAudio.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

/// Records the default PulseAudio source (the test sink's monitor under with-pulseaudio) and
/// notes when sound starts and when it was last heard.
class MonitorRecorder {
public:
    bool open() {
        try {
            m_audio = std::make_unique<RtAudio>(RtAudio::LINUX_PULSE);
            m_audio->showWarnings(false);
            RtAudio::StreamParameters in;
            in.deviceId = m_audio->getDefaultInputDevice();
            in.nChannels = 1;
            unsigned frames = 64;
            m_audio->openStream(nullptr, &in, RTAUDIO_FLOAT32, kRate, &frames, &callback, this);
            m_audio->startStream();
            return true;
        } catch (const RtAudioError &) {
            m_audio.reset();
            return false;
        }
    }
    ~MonitorRecorder() {
        if (m_audio && m_audio->isStreamRunning())
            m_audio->stopStream();
    }
    void reset() {
        m_firstSoundNs.store(0);
        m_lastSoundNs.store(0);
    }
    std::int64_t firstSoundNs() const { return m_firstSoundNs.load(); }
    std::int64_t lastSoundNs() const { return m_lastSoundNs.load(); }

private:
    static constexpr unsigned kRate = 48000;
    static constexpr float kThreshold = 0.01f;

    static int callback(void *, void *input, unsigned frames, double, RtAudioStreamStatus,
                        void *user) {
        static_cast<MonitorRecorder *>(user)->take(static_cast<const float *>(input), frames);
        return 0;
    }
    void take(const float *samples, unsigned frames) {
        const std::int64_t arrived = nowNs();
        for (unsigned i = 0; i < frames; ++i) {
            if (std::fabs(samples[i]) < kThreshold)
                continue;
            const std::int64_t at =
                arrived - static_cast<std::int64_t>(frames - i) * 1'000'000'000 / kRate;
            if (m_firstSoundNs.load() == 0)
                m_firstSoundNs.store(at);
            m_lastSoundNs.store(at);
        }
    }

    std::unique_ptr<RtAudio> m_audio;
    std::atomic<std::int64_t> m_firstSoundNs{0};
    std::atomic<std::int64_t> m_lastSoundNs{0};
};

void toneLatency(benchmark::State &state) {
    ruvo::AudioOutput output(QStringLiteral("pulse"));
    ruvo::AudioToneSink speaker(output);
    MonitorRecorder recorder;
    if (!output.ensureOpen() || !recorder.open()) {
        state.SkipWithError("no PulseAudio server: run under scripts/with-pulseaudio");
        return;
    }
    const int toneMs = static_cast<int>(state.range(0));
    speaker.playTone(440, 50); // the stream settles
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double onsetSum = 0, lateSum = 0, onsetMax = 0, lateMax = -1e9;
    int measured = 0;
    for (auto _ : state) {
        recorder.reset();
        const std::int64_t called = nowNs();
        speaker.playTone(440, toneMs);
        const std::int64_t returned = nowNs();
        // Let the tail reach the monitor, then read the recording's times.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        state.ResumeTiming();
        if (recorder.firstSoundNs() == 0)
            continue;
        const double onset = (recorder.firstSoundNs() - called) / 1e6;
        const double late = (returned - recorder.lastSoundNs()) / 1e6;
        onsetSum += onset;
        lateSum += late;
        onsetMax = std::max(onsetMax, onset);
        lateMax = std::max(lateMax, late);
        ++measured;
    }
    if (measured > 0) {
        state.counters["onset_ms"] = onsetSum / measured;
        state.counters["onset_max_ms"] = onsetMax;
        state.counters["return_late_ms"] = lateSum / measured;
        state.counters["return_late_max_ms"] = lateMax;
    }
    state.counters["tones_heard"] = measured;
}
BENCHMARK(toneLatency)->Arg(100)->Iterations(20)->Unit(benchmark::kMillisecond);

/// The built-in synthesizer's cost on the audio thread: one second of 128-frame callbacks
/// through its eight phases (range 1), with their chorus as the output uses it, or one
/// synthesizer alone (range 0, its chorus on), with `range(0)` notes sounding. Real time over
/// the time it takes: the processor's share is its inverse.
void synthOneSecond(benchmark::State &state) {
    const QString font = ruvo::findSoundFont();
    if (font.isEmpty()) {
        state.SkipWithError("no sound font");
        return;
    }
    constexpr int kRate = 48000;
    constexpr int kFrames = 128;
    const auto notes = static_cast<int>(state.range(0));
    const bool phased = state.range(1) != 0;
    ruvo::AudioMixer mixer;
    auto source = std::make_shared<ruvo::TimedSynthSource>();
    ruvo::SynthRenderer single(font, kRate);
    source->install(std::make_unique<ruvo::SynthRenderer>(font, kRate),
                    ruvo::TimedSynthSource::chorusFor(font));
    mixer.addSource(source);
    for (int i = 0; i < notes; ++i) {
        const auto message = static_cast<std::uint32_t>(0x90 | (60 + i) << 8 | 90 << 16);
        source->push(message, 0);
        single.handle(message);
    }
    std::vector<float> block(2 * kFrames);
    for (auto _ : state) {
        for (int frame = 0; frame < kRate; frame += kFrames) {
            if (phased)
                mixer.mix(block.data(), kFrames, kRate, 0);
            else
                single.render(block.data(), kFrames);
        }
    }
    state.counters["real_time_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(synthOneSecond)
    ->ArgsProduct({{0, 8}, {0, 1}})
    ->ArgNames({"notes", "phased"})
    ->Unit(benchmark::kMillisecond);

void yieldWithNoEvent(benchmark::State &state) {
    ruvo::RealtimeSoundServices services;
    for (auto _ : state)
        services.yield();
}
BENCHMARK(yieldWithNoEvent);

void clockRead(benchmark::State &state) {
    ruvo::RealtimeSoundServices services;
    for (auto _ : state)
        benchmark::DoNotOptimize(services.clockMs());
}
BENCHMARK(clockRead);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
