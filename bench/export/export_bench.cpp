// Speed of the export of a poem of 2,000 entries: to a MIDI file (recording the melody run on
// the virtual clock and writing the file) and to WAV (rendered offline), with the WAV's speed
// as a multiple of real time.

#include "bench/verse_generator.h"
#include "conversion/conversion.h"
#include "export/export_file.h"
#include "export/midi_file.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

void midiFileExport(benchmark::State &state) {
    const Poem &p = poem();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("poem.mid"));
    for (auto _ : state) {
        const ruvo::ExportResult result =
            ruvo::exportMelody(p.notes, p.lyrics, settings(state.range(0) != 0), path);
        if (!result.ok)
            state.SkipWithError(result.error.toUtf8().constData());
    }
    state.counters["entries"] = static_cast<double>(p.notes.size());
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

BENCHMARK(midiFileExport)->ArgName("midi")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(wavExport)->ArgName("midi")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
