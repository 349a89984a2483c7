// Speed of the export of a poem of 2,000 entries: to a MIDI file (recording the melody run on
// the virtual clock and writing the file), to a MusicXML score (plain and zipped), to WAV
// (rendered offline) and to the compressed sound files, with the sound files' speed as a
// multiple of real time. The auto-composition's WAV is rendered on one synthesizer and on
// one per channel group, beside `fluidsynth -ni -F` rendering the same performance's MIDI file
// with the same sound font; the summary at the end gives the best of the runs and the ratio
// (goal: the parallel render at least 1.5 times fluidsynth's speed, and on two cores,
// `taskset -c 0,1`, no slower than one synthesizer).

#include "bench/verse_generator.h"
#include "conversion/conversion.h"
#include "export/export_file.h"
#include "export/midi_file.h"
#include "platform/synth/sound_font.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

namespace {

constexpr qsizetype kEntries = 2000;

struct Poem {
    ruvo::NoteList notes;
    QStringList lyrics;
};

/// The first 2,000 entries of generated verse, with their lyrics.
const Poem &poem() {
    static const Poem cached = [] {
        const QString text = ruvo::bench::generateVerse(64 << 10);
        const ruvo::VowelTable table;
        ruvo::EntrySources sources;
        const ruvo::NoteList all =
            ruvo::convertToNotes(text, ruvo::defaultStripSet(), table, table.pauseCode(), &sources);
        Poem p;
        const ruvo::EntryLyrics lyrics = ruvo::entryLyrics(text, sources);
        for (qsizetype i = 0; i < kEntries && i < all.size(); ++i) {
            p.notes.append(all.view(i));
            p.lyrics.append(lyrics.at(i));
        }
        return p;
    }();
    return cached;
}

ruvo::MelodySettings settings(bool midi) {
    ruvo::MelodySettings s;
    s.midiMode = midi;
    return s;
}

/// The melody exported again and again to a file called `name` (its extension picks the format).
void exportMelodyRepeatedly(benchmark::State &state, const QString &name) {
    const Poem &p = poem();
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    for (auto _ : state) {
        const ruvo::ExportResult result =
            ruvo::exportMelody(p.notes, p.lyrics, settings(state.range(0) != 0), path);
        if (!result.ok)
            state.SkipWithError(result.error.toUtf8().constData());
    }
    state.counters["entries"] = static_cast<double>(p.notes.size());
}

void midiFileExport(benchmark::State &state) {
    exportMelodyRepeatedly(state, QStringLiteral("poem.mid"));
}

/// The score: .musicxml, or with `mxl` set its zipped .mxl.
void scoreExport(benchmark::State &state) {
    exportMelodyRepeatedly(state, state.range(1) != 0 ? QStringLiteral("poem.mxl")
                                                      : QStringLiteral("poem.musicxml"));
}

void wavExport(benchmark::State &state) {
    const Poem &p = poem();
    const bool midi = state.range(0) != 0;
    ruvo::VirtualSoundServices clock;
    const ruvo::Performance performance =
        ruvo::recordMelody(p.notes, p.lyrics, settings(midi), clock);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("poem.wav"));
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ruvo::VirtualSoundServices exportClock;
        const ruvo::ExportResult result = ruvo::writePerformance(
            ruvo::recordMelody(p.notes, p.lyrics, settings(midi), exportClock), path);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result.ok)
            state.SkipWithError(result.error.toUtf8().constData());
    }
    const double audioSeconds = performance.endMs / 1000.0;
    state.counters["audio_s"] = audioSeconds;
    state.counters["x_realtime"] = audioSeconds * static_cast<double>(state.iterations()) / seconds;
}

/// The compressed sound files: the same render as the WAV's, through their encoders.
void compressedExport(benchmark::State &state) {
    static const char *const kSuffixes[] = {"flac", "ogg", "opus", "mp3"};
    const Poem &p = poem();
    const bool midi = state.range(1) != 0;
    QTemporaryDir dir;
    const QString path =
        dir.filePath(QStringLiteral("poem.") + QLatin1String(kSuffixes[state.range(0)]));
    state.SetLabel(kSuffixes[state.range(0)]);
    double seconds = 0.0;
    std::uint32_t endMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ruvo::VirtualSoundServices exportClock;
        const ruvo::Performance performance =
            ruvo::recordMelody(p.notes, p.lyrics, settings(midi), exportClock);
        endMs = performance.endMs;
        const ruvo::ExportResult result = ruvo::writePerformance(performance, path);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result.ok)
            state.SkipWithError(result.error.toUtf8().constData());
    }
    const double audioSeconds = endMs / 1000.0;
    state.counters["audio_s"] = audioSeconds;
    state.counters["x_realtime"] = audioSeconds * static_cast<double>(state.iterations()) / seconds;
}

/// Best wall time of each timed render, seconds, by name; and the audio's length.
std::map<std::string, double> g_bestSeconds;
double g_compositionSeconds = 0.0;

void noteBest(const std::string &name, double seconds) {
    auto [it, added] = g_bestSeconds.try_emplace(name, seconds);
    if (!added)
        it->second = std::min(it->second, seconds);
}

/// The auto-composition that a melody run of the poem in MIDI mode leaves, as
/// `export --accompaniment` records it.
const ruvo::Performance &autoComposition() {
    static const ruvo::Performance cached = [] {
        ruvo::VirtualSoundServices composing;
        ruvo::AccompanimentText text5 =
            ruvo::composeAccompaniment(poem().notes, settings(true), composing);
        ruvo::VirtualSoundServices clock;
        return ruvo::recordAutoComposition(std::move(text5), 100, clock);
    }();
    return cached;
}

template <typename Run> double timed(Run &&run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void reportSpeed(benchmark::State &state, double seconds) {
    const double audioSeconds = autoComposition().endMs / 1000.0;
    g_compositionSeconds = audioSeconds;
    state.counters["audio_s"] = audioSeconds;
    state.counters["x_realtime"] = audioSeconds * static_cast<double>(state.iterations()) / seconds;
}

/// Arg 1: one synthesizer renders every channel; 0: one per channel group, in parallel.
void autoCompositionWav(benchmark::State &state) {
    const ruvo::Performance &performance = autoComposition();
    const bool single = state.range(0) == 1;
    const std::string name = single ? "one synthesizer" : "parallel";
    ruvo::WavOptions options;
    options.synthesizers = single ? 1 : 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("composition.wav"));
    double total = 0.0;
    for (auto _ : state) {
        ruvo::ExportResult result;
        const double seconds =
            timed([&] { result = ruvo::writePerformance(performance, path, options); });
        if (!result.ok)
            state.SkipWithError(result.error.toUtf8().constData());
        total += seconds;
        noteBest(name, seconds);
    }
    reportSpeed(state, total);
}

/// `fluidsynth -ni -F out.wav FONT file.mid` on the auto-composition's MIDI file.
void fluidsynthCli(benchmark::State &state) {
    const QString font = ruvo::findSoundFont();
    QTemporaryDir dir;
    const QString mid = dir.filePath(QStringLiteral("composition.mid"));
    const QString wav = dir.filePath(QStringLiteral("composition.wav"));
    QFile file(mid);
    if (font.isEmpty() || !file.open(QIODevice::WriteOnly) ||
        !ruvo::writeStandardMidiFile(autoComposition(), file)) {
        state.SkipWithError("no sound font, or the MIDI file could not be written");
        return;
    }
    file.close();
    double total = 0.0;
    for (auto _ : state) {
        QProcess fluidsynth;
        fluidsynth.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const double seconds = timed([&] {
            fluidsynth.start(QStringLiteral("fluidsynth"), {"-ni", "-F", wav, font, mid});
            fluidsynth.waitForFinished(-1);
        });
        if (fluidsynth.exitStatus() != QProcess::NormalExit || fluidsynth.exitCode() != 0) {
            state.SkipWithError("fluidsynth failed (install it with scripts/install-deps)");
            return;
        }
        total += seconds;
        noteBest("fluidsynth -ni -F", seconds);
    }
    reportSpeed(state, total);
}

/// The best run of each, as multiples of real time, and the ratios the goals name.
void printSummary() {
    if (g_compositionSeconds <= 0.0 || g_bestSeconds.empty())
        return;
    std::printf("\nauto-composition of %lld entries, %.1f s of audio, best of each:\n",
                static_cast<long long>(poem().notes.size()), g_compositionSeconds);
    for (const auto &[name, seconds] : g_bestSeconds)
        std::printf("  %-20s %6.3f s  %6.1f x real time\n", name.c_str(), seconds,
                    g_compositionSeconds / seconds);
    const auto ratio = [](const char *faster, const char *slower) {
        const auto a = g_bestSeconds.find(faster), b = g_bestSeconds.find(slower);
        return a == g_bestSeconds.end() || b == g_bestSeconds.end()
                   ? std::numeric_limits<double>::quiet_NaN()
                   : b->second / a->second;
    };
    std::printf("  parallel / fluidsynth: %.2f (goal at least 1.5)\n",
                ratio("parallel", "fluidsynth -ni -F"));
    std::printf("  parallel / one synthesizer: %.2f (goal at least 1 on two cores)\n",
                ratio("parallel", "one synthesizer"));
}

BENCHMARK(midiFileExport)->ArgName("midi")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(scoreExport)
    ->ArgNames({"midi", "mxl"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(wavExport)->ArgName("midi")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(compressedExport)
    ->ArgNames({"format", "midi"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(autoCompositionWav)
    ->ArgName("one_synth")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(fluidsynthCli)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
