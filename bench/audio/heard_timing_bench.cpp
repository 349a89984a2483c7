// What the sink heard of ruvo-cli's speaker and built-in synthesizer, recorded from the monitor
// of a private PulseAudio server's null sink (each measurement starts a server of its own).
//
//   build/bin/heard_timing_bench [RUNS]
//
// Speaker: `play --beep` of the sample poem beside its virtual-clock trace. Each tone's heard
// length against the trace's, the silence between tones that follow each other in the trace
// (a gap; designed: none), and the heard span of the melody from the first tone's start to the
// last one's end against the trace's span and against the sound it describes (its tones and
// sleeps without the trace's 1 ms per yield).
// Synthesizer: `sequence --step 100 --device 0` of claves on every step (101 ms apart on the
// trace); the intervals between heard onsets against 101 ms.

#include "platform/audio/tone_generator.h"
#include "support/process_run.h"
#include "support/pulse_server.h"
#include "support/signal_analysis.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using ruvo::testing::MonitorRecording;
using ruvo::testing::PulseServer;

constexpr int kRate = MonitorRecording::kRate;
const QString kPoem = QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt");

double ms(std::ptrdiff_t frames) {
    return static_cast<double>(frames) * 1000.0 / kRate;
}

/// What the sink played while ruvo-cli ran with `args` (and "--audio pulse").
std::vector<float> recorded(QStringList args) {
    PulseServer server;
    if (!server.started())
        return {};
    MonitorRecording recording(server);
    if (!recording.waitUntilRecording())
        return {};
    args << QStringLiteral("--audio") << QStringLiteral("pulse");
    ruvo::testing::runCli(args, ruvo::testing::inEnvironment(server.clientEnvironment()));
    return recording.stop();
}

struct Traced {
    int at;
    int hz;
    int ms;
};

double quantile(std::vector<double> values, double q) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(std::lround(q * (values.size() - 1)))];
}

double largest(const std::vector<double> &values) {
    double top = 0.0;
    for (double v : values)
        top = std::max(top, std::abs(v));
    return top;
}

void speaker() {
    const ruvo::testing::ProcessRun trace = ruvo::testing::runCli(
        {"play", "--defaults", "--beep", "--virtual-clock", "--trace", kPoem});
    std::vector<Traced> tones;
    std::vector<Traced> waits; // every tone and sleep
    for (const QString &line : QString::fromUtf8(trace.out).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ');
        if (f.value(1) == u"tone" && ruvo::ToneGenerator::canSound(f[2].toInt(), kRate))
            tones.push_back({f[0].toInt(), f[2].toInt(), f[3].toInt()});
        if (f.value(1) == u"tone")
            waits.push_back({f[0].toInt(), f[2].toInt(), f[3].toInt()});
        if (f.value(1) == u"sleep")
            waits.push_back({f[0].toInt(), 0, f[2].toInt()});
    }
    // The sound the trace describes, from the first tone to the last one's end: its tones and
    // sleeps without the 1 ms that each yield adds to the virtual clock.
    int soundEnd = 0;
    for (const Traced &wait : waits) {
        if (!tones.empty() && wait.at >= tones.front().at && wait.at <= tones.back().at)
            soundEnd += wait.ms;
    }
    const std::vector<float> samples =
        recorded({"play", "--defaults", "--beep", "--tempo", "100", kPoem});
    // 2 % of the tone's level; a dip shorter than 8 samples is a zero crossing of the wave
    const auto spans = ruvo::testing::soundSpans(samples, ruvo::ToneGenerator::kLevel / 50, 8);
    if (spans.size() != tones.size() || tones.empty()) {
        std::printf("speaker: %zu tones heard, %zu traced: %s\n", spans.size(), tones.size(),
                    ruvo::testing::spansText(spans, kRate).c_str());
        return;
    }
    std::vector<double> gaps;
    std::vector<double> lengthErrors;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        lengthErrors.push_back(ms(spans[i].length()) - tones[i].ms);
        if (i > 0 && tones[i].at - (tones[i - 1].at + tones[i - 1].ms) <= 1) {
            gaps.push_back(ms(spans[i].begin - spans[i - 1].end));
            if (gaps.back() > 2.0)
                std::printf("  gap of %.2f ms before tone %zu\n", gaps.back(), i + 1);
        }
    }
    const double heardSpan = ms(spans.back().end - spans.front().begin);
    const int traceSpan = tones.back().at + tones.back().ms - tones.front().at;
    std::printf("speaker: %zu tones; gap between consecutive tones median %.2f ms, max %.2f ms "
                "(%zu joins); length error median %.2f ms, largest %.2f ms; heard span %.1f ms, "
                "trace %d ms (%+.1f), its tones and sleeps %d ms (%+.1f)\n",
                tones.size(), quantile(gaps, 0.5), largest(gaps), gaps.size(),
                quantile(lengthErrors, 0.5), largest(lengthErrors), heardSpan, traceSpan,
                heardSpan - traceSpan, soundEnd, heardSpan - soundEnd);
}

void synthesizer() {
    QTemporaryDir dir;
    const QString pattern = dir.filePath(QStringLiteral("claves.txt"));
    QFile file(pattern);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("9000:" + QByteArray("4b").repeated(48));
    file.close();
    const std::vector<float> samples =
        recorded({"sequence", "--step", "100", "--device", "0", pattern});
    // an onset: the first sample above the threshold 50 ms after the last onset
    std::vector<std::size_t> onsets;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.01f &&
            (onsets.empty() || i - onsets.back() > static_cast<std::size_t>(kRate / 20)))
            onsets.push_back(i);
    }
    std::vector<double> deviations;
    for (std::size_t i = 1; i < onsets.size(); ++i)
        deviations.push_back(ms(static_cast<std::ptrdiff_t>(onsets[i] - onsets[i - 1])) - 101.0);
    std::vector<double> absolute;
    for (double d : deviations)
        absolute.push_back(std::abs(d));
    std::printf("synthesizer: %zu claves heard of 48; interval deviation from 101 ms: median "
                "%.3f ms, p95 %.3f ms, max %.3f ms (shortest %.3f, longest %.3f)\n",
                onsets.size(), quantile(absolute, 0.5), quantile(absolute, 0.95), largest(absolute),
                101.0 + quantile(deviations, 0.0), 101.0 + quantile(deviations, 1.0));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    for (int run = 0; run < runs; ++run) {
        speaker();
        synthesizer();
    }
    return 0;
}
