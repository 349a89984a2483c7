// Speed of the export of a poem of 2,000 entries: to a MIDI file (recording the melody run on
// the virtual clock and writing the file), to a MusicXML score (plain and zipped), to WAV
// (rendered offline) and to the compressed sound files, with the sound files' speed as a
// multiple of real time.
//
// Beside them, the auto-composition of the poem (718 s of sound) as a WAV file on one thread
// (one instance of the synthesizer's source) and on the threads the export takes, each run
// beside `fluidsynth -ni -F out.wav -r 44100 FONT file.mid` with the same sound font and the
// synthesizer's settings (reverb off, chorus on, gain 0.94, polyphony 256, FluidSynth's
// default fourth-order interpolation, synth.cpu-cores=1) on the same job: a MIDI file of the
// messages the export plays, as they were recorded, and All Notes Off where the run ended.
// The summary gives each one's wall and processor time (user and system, of every thread),
// minimum / median / maximum of the runs, and the ratios of each run to the fluidsynth run
// beside it (goals: one thread at least as fast as fluidsynth, the threads at most 1.5 times
// its processor time). FluidSynth on the exported MIDI file is shown too: that file ends every
// note of the bass and the drums at the channel's next note, a lighter job than the sound.
// Last, the peak memory (/usr/bin/time -v) of `ruvo-cli export --accompaniment` of the sample
// poem (17 s of sound) beside fluidsynth's on the same job (goal: at most 60 MiB).

#include "bench/verse_generator.h"
#include "conversion/conversion.h"
#include "export/export_file.h"
#include "export/midi_file.h"
#include "export/synth_render.h"
#include "files/problem_text.h"
#include "platform/synth/sound_font.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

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
            state.SkipWithError(ruvo::files::englishText(result.error).toUtf8().constData());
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
            state.SkipWithError(ruvo::files::englishText(result.error).toUtf8().constData());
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
            state.SkipWithError(ruvo::files::englishText(result.error).toUtf8().constData());
    }
    const double audioSeconds = endMs / 1000.0;
    state.counters["audio_s"] = audioSeconds;
    state.counters["x_realtime"] = audioSeconds * static_cast<double>(state.iterations()) / seconds;
}

/// The auto-composition that a melody run of `notes` in MIDI mode leaves, as
/// `export --accompaniment` records it.
ruvo::Performance autoCompositionOf(const ruvo::NoteList &notes) {
    ruvo::VirtualSoundServices composing;
    ruvo::AccompanimentText text5 = ruvo::composeAccompaniment(notes, settings(true), composing);
    ruvo::VirtualSoundServices clock;
    return ruvo::recordAutoComposition(std::move(text5), 100, clock);
}

const ruvo::Performance &autoComposition() {
    static const ruvo::Performance cached = autoCompositionOf(poem().notes);
    return cached;
}

/// Processor time of this process and of its waited-for children, seconds.
struct ProcessorTime {
    double self = 0.0;
    double children = 0.0;
};
ProcessorTime processorTime() {
    const auto seconds = [](const rusage &usage) {
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return {seconds(self), seconds(children)};
}

/// Wall and processor seconds of one run.
struct Run {
    double wall = 0.0;
    double cpu = 0.0;
};

/// Runs `work` in this process.
template <typename Work> Run measuredHere(Work &&work) {
    const ProcessorTime before = processorTime();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {wall, processorTime().self - before.self};
}

/// Runs `program` with `args` as a child process; false in `ok` when it fails.
Run measuredChild(const QString &program, const QStringList &args, bool *ok) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    const ProcessorTime before = processorTime();
    const auto start = std::chrono::steady_clock::now();
    process.start(program, args);
    process.waitForFinished(-1);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return {wall, processorTime().children - before.children};
}

/// A Standard MIDI File of the messages the export of `performance` plays, each at the
/// millisecond it was recorded at (1,000 ticks a quarter note of a second), All Notes Off on
/// every channel where the run ended (after its last step) and the track's end a second later.
QByteArray playedMidiFile(const ruvo::Performance &performance) {
    QByteArray track;
    const auto varLen = [&track](std::uint32_t value) {
        char bytes[5];
        int n = 0;
        do {
            bytes[n++] = static_cast<char>(value & 0x7F);
            value >>= 7;
        } while (value);
        while (n--)
            track.append(static_cast<char>(bytes[n] | (n ? 0x80 : 0)));
    };
    std::uint32_t last = 0;
    const auto message = [&](std::uint32_t ms, std::uint32_t packed) {
        varLen(ms - last);
        last = ms;
        const int kind = static_cast<int>(packed & 0xF0);
        const int length = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
        for (int i = 0; i < length; ++i)
            track.append(static_cast<char>((packed >> (8 * i)) & (i ? 0x7F : 0xFF)));
    };
    track.append(QByteArray("\x00\xFF\x51\x03\x0F\x42\x40", 7)); // a quarter note in a second
    for (const ruvo::PerformanceEvent &event : performance.events)
        if (event.kind == ruvo::PerformanceEvent::Midi)
            message(event.ms, event.message);
    const std::uint32_t release = performance.endMs + std::uint32_t(performance.stepMs);
    for (std::uint32_t channel = 0; channel < 16; ++channel)
        message(release, 0xB0 | channel | 123u << 8);
    varLen(1000);
    track.append(QByteArray("\xFF\x2F\x00", 3));
    QByteArray file("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x03\xE8", 14);
    file.append("MTrk");
    for (int shift = 24; shift >= 0; shift -= 8)
        file.append(static_cast<char>((track.size() >> shift) & 0xFF));
    return file + track;
}

/// fluidsynth's settings: the built-in synthesizer's (SynthRenderer).
QStringList fluidsynthArgs(const QString &wav, const QString &font, const QString &mid) {
    return {"-ni",
            "-R",
            "0",
            "-C",
            "1",
            "-g",
            "0.94",
            "-o",
            "synth.cpu-cores=1",
            "-o",
            "synth.polyphony=256",
            "-F",
            wav,
            "-r",
            "44100",
            font,
            mid};
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// The runs of the comparison, by what ran.
struct Comparison {
    std::vector<Run> oneThread, threads, fluidsynthPlayed, fluidsynthNotated;
    int threadCount = 0;
} g_comparison;

/// One round: the export on one thread, on its threads, and fluidsynth on the played and on
/// the notated MIDI file, one after the other.
void autoCompositionBesideFluidsynth(benchmark::State &state) {
    const QString font = ruvo::findSoundFont();
    QTemporaryDir dir;
    const QString played = dir.filePath(QStringLiteral("played.mid"));
    const QString notated = dir.filePath(QStringLiteral("notated.mid"));
    const QString wav = dir.filePath(QStringLiteral("composition.wav"));
    if (font.isEmpty() || !writeFile(played, playedMidiFile(autoComposition())) ||
        !writeFile(notated, ruvo::standardMidiFile(autoComposition()))) {
        state.SkipWithError("no sound font, or the MIDI files could not be written");
        return;
    }
    g_comparison.threadCount =
        ruvo::synthThreadsFor(ruvo::frameOfMs(autoComposition().endMs, 44100), 44100);
    for (auto _ : state) {
        for (int threads : {1, 0}) {
            ruvo::WavOptions options;
            options.synthThreads = threads;
            ruvo::ExportResult result;
            const Run run = measuredHere(
                [&] { result = ruvo::writePerformance(autoComposition(), wav, options); });
            if (!result.ok) {
                state.SkipWithError(ruvo::files::englishText(result.error).toUtf8().constData());
                return;
            }
            (threads == 1 ? g_comparison.oneThread : g_comparison.threads).push_back(run);
        }
        for (const QString &mid : {played, notated}) {
            bool ok = false;
            const Run run =
                measuredChild(QStringLiteral("fluidsynth"), fluidsynthArgs(wav, font, mid), &ok);
            if (!ok) {
                state.SkipWithError("fluidsynth failed (install it with scripts/install-deps)");
                return;
            }
            (mid == played ? g_comparison.fluidsynthPlayed : g_comparison.fluidsynthNotated)
                .push_back(run);
        }
    }
}

/// Minimum, median and maximum.
struct Spread {
    double min = 0.0, median = 0.0, max = 0.0;
};
Spread spreadOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

/// `what` of each run.
template <typename Of> std::vector<double> each(const std::vector<Run> &runs, Of &&of) {
    std::vector<double> values;
    for (const Run &run : runs)
        values.push_back(of(run));
    return values;
}

/// `of(ours[i], theirs[i])` for every round.
template <typename Of>
std::vector<double> pairs(const std::vector<Run> &ours, const std::vector<Run> &theirs, Of &&of) {
    std::vector<double> values;
    for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
        values.push_back(of(ours[i], theirs[i]));
    return values;
}

void printSpread(const char *what, const Spread &spread, const char *unit) {
    std::printf("  %-50s %7.3f / %7.3f / %7.3f%s\n", what, spread.min, spread.median, spread.max,
                unit);
}

/// Peak resident set size of `program` with `args` in KiB, by /usr/bin/time -v; -1 when it
/// fails.
long peakKib(const QString &program, const QStringList &args) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/usr/bin/time"), QStringList{"-v", program} + args);
    process.waitForFinished(-1);
    const auto match =
        QRegularExpression(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"))
            .match(QString::fromUtf8(process.readAllStandardError()));
    return process.exitCode() == 0 && match.hasMatch() ? match.captured(1).toLong() : -1;
}

/// The sample poem's auto-composition exported by ruvo-cli, and its played MIDI file rendered
/// by fluidsynth: the peak memory of each, three runs.
void printMemory() {
    QFile poemFile(QStringLiteral(RUVO_TEST_DATA_DIR "/sample_poem.txt"));
    const QString font = ruvo::findSoundFont();
    if (!QFile::exists(QStringLiteral("/usr/bin/time")) || font.isEmpty() ||
        !poemFile.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(poemFile.readAll());
    const ruvo::VowelTable table;
    const ruvo::Performance composition = autoCompositionOf(
        ruvo::convertToNotes(text, ruvo::defaultStripSet(), table, table.pauseCode()));
    QTemporaryDir dir;
    const QString mid = dir.filePath(QStringLiteral("played.mid"));
    const QString wav = dir.filePath(QStringLiteral("composition.wav"));
    if (!writeFile(mid, playedMidiFile(composition)))
        return;
    std::vector<double> ours, theirs;
    for (int round = 0; round < 3; ++round) {
        ours.push_back(
            peakKib(QStringLiteral(RUVO_BIN_DIR "/ruvo-cli"),
                    {"export", "--defaults", "--accompaniment", poemFile.fileName(), "-o", wav}) /
            1024.0);
        theirs.push_back(peakKib(QStringLiteral("fluidsynth"), fluidsynthArgs(wav, font, mid)) /
                         1024.0);
    }
    std::printf("\nthe sample poem's auto-composition, %.1f s of sound, peak memory (MiB):\n",
                composition.endMs / 1000.0);
    printSpread("ruvo-cli export --accompaniment (goal at most 60)", spreadOf(ours), " MiB");
    printSpread("fluidsynth, its played messages", spreadOf(theirs), " MiB");
}

void printSummary() {
    const Comparison &c = g_comparison;
    if (c.oneThread.empty() || c.fluidsynthPlayed.empty())
        return;
    const double audio = autoComposition().endMs / 1000.0;
    std::printf("\nauto-composition of %lld entries, %.1f s of sound, %zu rounds "
                "(minimum / median / maximum):\n",
                static_cast<long long>(poem().notes.size()), audio, c.oneThread.size());
    const auto wall = [](const Run &run) { return run.wall; };
    const auto cpu = [](const Run &run) { return run.cpu; };
    const std::string threads = "export on " + std::to_string(c.threadCount) + " threads";
    const struct {
        std::string name;
        const std::vector<Run> &runs;
    } rows[] = {{"export on one thread", c.oneThread},
                {threads, c.threads},
                {"fluidsynth, the played messages", c.fluidsynthPlayed},
                {"fluidsynth, the notated file (lighter)", c.fluidsynthNotated}};
    for (const auto &row : rows) {
        printSpread((row.name + ", wall").c_str(), spreadOf(each(row.runs, wall)), " s");
        printSpread((row.name + ", processor").c_str(), spreadOf(each(row.runs, cpu)), " s");
    }
    const auto speed = [](const Run &ours, const Run &theirs) { return theirs.wall / ours.wall; };
    const auto cost = [](const Run &ours, const Run &theirs) { return ours.cpu / theirs.cpu; };
    std::printf("  ratios to the fluidsynth run beside each:\n");
    printSpread("one thread's speed / fluidsynth's (goal >= 1)",
                spreadOf(pairs(c.oneThread, c.fluidsynthPlayed, speed)), "");
    printSpread("threads' processor time / fluidsynth's (<= 1.5)",
                spreadOf(pairs(c.threads, c.fluidsynthPlayed, cost)), "");
    printSpread("threads' speed / fluidsynth's",
                spreadOf(pairs(c.threads, c.fluidsynthPlayed, speed)), "");
    printSpread("one thread's speed / fluidsynth's, notated file",
                spreadOf(pairs(c.oneThread, c.fluidsynthNotated, speed)), "");
    printSpread("threads' processor / fluidsynth's, notated file",
                spreadOf(pairs(c.threads, c.fluidsynthNotated, cost)), "");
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
BENCHMARK(autoCompositionBesideFluidsynth)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    printMemory();
    return 0;
}
