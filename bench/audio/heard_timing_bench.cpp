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
// Melody run: `play --midi --device 0` of the sample poem on the xylophone, whose notes start
// sharply. The virtual-clock trace counts 1 ms for every yield, which the real run does not
// spend, so its intervals are not the real ones; but intervals made of the same steps and
// sleeps are equal in the real run. The heard intervals are grouped by their traced length and
// each is measured against its group's median: the spread the synthesizer adds to the sends.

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
#include <map>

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

struct TracedNote {
    int at;         ///< ms on the virtual clock
    QString struck; ///< key and velocity, as traced
};

/// The note-ons of a traced MIDI run.
std::vector<TracedNote> tracedNoteOns(const QByteArray &trace) {
    std::vector<TracedNote> notes;
    for (const QString &line : QString::fromUtf8(trace).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ');
        if (f.size() == 5 && f[1] == u"midi" && f[2].startsWith(u'9') && f[4] != u"00")
            notes.push_back({f[0].toInt(), f[3] + u' ' + f[4]});
    }
    return notes;
}

/// Onsets of struck notes that may overlap: where the level (the peak of 0.5 ms blocks) rises
/// to three times the highest of the 10 ms before, at the first sample that passes a tenth of
/// the way from that level to the new note's peak. Only ratios of levels decide, so the same
/// sound at another gain has its onsets at the same samples.
std::vector<std::size_t> struckOnsets(const std::vector<float> &samples) {
    constexpr std::size_t kBlock = kRate / 2000;
    constexpr std::size_t kBefore = 20;
    constexpr std::size_t kPeakBlocks = 10;
    std::vector<float> level(samples.size() / kBlock);
    for (std::size_t b = 0; b < level.size(); ++b) {
        for (std::size_t i = b * kBlock; i < (b + 1) * kBlock; ++i)
            level[b] = std::max(level[b], std::abs(samples[i]));
    }
    const float floor = *std::max_element(level.begin(), level.end()) / 100;
    std::vector<std::size_t> onsets;
    for (std::size_t b = kBefore + 1; b + kPeakBlocks < level.size(); ++b) {
        const auto at = [&](std::size_t block) {
            return level.begin() + static_cast<std::ptrdiff_t>(block);
        };
        const float before = *std::max_element(at(b - kBefore - 1), at(b - 1));
        if (level[b] < floor || level[b] < 3 * before)
            continue;
        if (!onsets.empty() && b * kBlock - onsets.back() < static_cast<std::size_t>(kRate / 20))
            continue;
        const float peak = *std::max_element(at(b), at(b + kPeakBlocks));
        std::size_t i = (b - 1) * kBlock;
        while (i < (b + 1) * kBlock && std::abs(samples[i]) <= before + 0.1f * (peak - before))
            ++i;
        onsets.push_back(i);
    }
    return onsets;
}

/// The onsets moved onto one another where they strike the same note: each to the shift, within
/// 3 ms of where the finder put it, at which its first 20 ms correlate best with those of the
/// note's first onset. What the finder misjudges differently for the same note (the tail of
/// the note before it) falls away.
std::vector<std::size_t> alignedOnsets(const std::vector<float> &samples,
                                       std::vector<std::size_t> onsets,
                                       const std::vector<TracedNote> &notes) {
    constexpr std::ptrdiff_t kSearch = 3 * kRate / 1000;
    constexpr std::ptrdiff_t kLength = 20 * kRate / 1000;
    std::map<QString, std::size_t> firstOf;
    for (std::size_t k = 0; k < onsets.size(); ++k) {
        const auto [first, isFirst] = firstOf.emplace(notes[k].struck, onsets[k]);
        if (isFirst)
            continue;
        const auto correlation = [&](std::ptrdiff_t at) {
            double sum = 0, own = 0;
            for (std::ptrdiff_t i = 0; i < kLength; ++i) {
                const double a = samples[first->second + static_cast<std::size_t>(i)];
                const double b = samples[static_cast<std::size_t>(at + i)];
                sum += a * b;
                own += b * b;
            }
            return own > 0 ? sum / std::sqrt(own) : 0.0;
        };
        const auto found = static_cast<std::ptrdiff_t>(onsets[k]);
        std::ptrdiff_t best = found;
        double bestScore = -1e30;
        for (std::ptrdiff_t at = std::max<std::ptrdiff_t>(0, found - kSearch);
             at <= found + kSearch && at + kLength <= static_cast<std::ptrdiff_t>(samples.size());
             ++at) {
            if (const double score = correlation(at); score > bestScore) {
                best = at;
                bestScore = score;
            }
        }
        onsets[k] = static_cast<std::size_t>(best);
    }
    return onsets;
}

/// Intervals between onsets, ms.
std::vector<double> intervalsOf(const std::vector<std::size_t> &onsets) {
    std::vector<double> intervals;
    for (std::size_t i = 1; i < onsets.size(); ++i)
        intervals.push_back(ms(static_cast<std::ptrdiff_t>(onsets[i] - onsets[i - 1])));
    return intervals;
}

void melodyRun() {
    // The sample poem three times, so that most intervals have others alike.
    QTemporaryDir dir;
    const QString poem = dir.filePath(QStringLiteral("poem.txt"));
    QFile in(kPoem);
    QFile out(poem);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return;
    const QByteArray text = in.readAll();
    out.write(text + "\n" + text + "\n" + text);
    out.close();
    const std::vector<TracedNote> traced = tracedNoteOns(
        ruvo::testing::runCli({"play", "--defaults", "--midi", "--device", "0", "--instrument",
                               "13", "--virtual-clock", "--trace", poem})
            .out);
    const std::vector<float> samples =
        recorded({"play", "--defaults", "--midi", "--device", "0", "--instrument", "13", poem});
    const std::vector<std::size_t> heard = struckOnsets(samples);
    if (heard.size() != traced.size() || traced.size() < 3) {
        std::printf("melody run: %zu notes heard, %zu traced\n", heard.size(), traced.size());
        return;
    }
    // The finder's error depends on the notes (their attack, the one before's tail), and the
    // trace's intervals count 1 ms for every yield, which the real run does not spend: so
    // intervals are compared only with those of the same length on the trace between the same
    // two notes, each against their median.
    const std::vector<double> intervals = intervalsOf(alignedOnsets(samples, heard, traced));
    std::map<QString, std::vector<double>> alike;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const QString key = QString::number(traced[i + 1].at - traced[i].at) + u' ' +
                            traced[i].struck + u' ' + traced[i + 1].struck;
        alike[key].push_back(intervals[i]);
    }
    std::vector<double> deviations;
    for (const auto &[key, group] : alike) {
        const double median = quantile(group, 0.5);
        for (double interval : group) {
            if (group.size() > 1)
                deviations.push_back(std::abs(interval - median));
            if (std::abs(interval - median) > 0.5)
                std::printf("  %.3f ms apart (%s), against %.3f\n", interval, qPrintable(key),
                            median);
        }
    }
    std::printf("melody run: %zu notes heard of %zu; %zu intervals alike (same length on the "
                "trace between the same two notes) deviate from their median: median %.3f ms, "
                "p95 %.3f ms, max %.3f ms\n",
                heard.size(), traced.size(), deviations.size(), quantile(deviations, 0.5),
                quantile(deviations, 0.95), largest(deviations));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    for (int run = 0; run < runs; ++run) {
        speaker();
        synthesizer();
        melodyRun();
    }
    return 0;
}
