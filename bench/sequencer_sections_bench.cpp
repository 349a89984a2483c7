// The cost of a section start in a long pattern text: a million patterns, sections of four
// track lines each. A section start must cost in proportion to its own track lines, not to the
// whole text (goal: under 50 us).
//
// BM_SectionTracks builds the track lines of one section; BM_ThousandSectionsPlayed plays
// 1,000 one-step sections through Out on the virtual clock, so it counts every section start
// of a playback (program changes, the List event) with the step work.

#include "interfaces/midi_output.h"
#include "platform/virtual/virtual_sound_services.h"
#include "sequencer/out.h"
#include "sequencer/pattern_text.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kPatterns = 1000000;

/// `count` patterns of one track line each: channel 0, program 1, one note.
const QString &longPatternData() {
    static const QString data = [] {
        QString text;
        text.reserve(kPatterns * 11);
        for (int i = 0; i < kPatterns; ++i) {
            if (i > 0)
                text += QStringLiteral("\r\n\r\n");
            text += QStringLiteral("0010:3C..");
        }
        return text;
    }();
    return data;
}

/// Sections "a+b+c+d" of four patterns spread over the whole text.
QString sectionList(int sections) {
    QStringList list;
    for (int i = 0; i < sections; ++i) {
        QStringList references;
        for (int k = 0; k < 4; ++k)
            references << QString::number((i * 7919 + k * 250013) % kPatterns);
        list << references.join(u'+');
    }
    return list.join(u',');
}

class SilentMidi final : public ruvo::MidiOutput {
public:
    int deviceCount() override { return 1; }
    QString deviceName(int) override { return QStringLiteral("silent"); }
    bool open(int) override { return true; }
    void close() override {}
    bool sendShortMessage(std::uint32_t) override { return true; }
};

void BM_SectionTracks(benchmark::State &state) {
    const QStringList patterns = ruvo::splitPatterns(longPatternData());
    const QStringList references{QStringLiteral("5"), QStringLiteral("250018"),
                                 QStringLiteral("500031"), QStringLiteral("999999")};
    for (auto _ : state) {
        ruvo::SectionTracks tracks(references, patterns);
        benchmark::DoNotOptimize(tracks.line(3).size());
    }
}
BENCHMARK(BM_SectionTracks)->Unit(benchmark::kMicrosecond);

void BM_ThousandSectionsPlayed(benchmark::State &state) {
    constexpr int kSections = 1000;
    const QString list = sectionList(kSections);
    SilentMidi midi;
    ruvo::VirtualSoundServices clock;
    ruvo::Out xo(midi, clock);
    xo.XO_Init(0, -1);
    xo.XO_Temp(1);
    xo.XO_Loud(100);
    xo.XO_Load(list, longPatternData());
    for (auto _ : state) {
        xo.XO_Play();
    }
    state.counters["us_per_section"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSections,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThousandSectionsPlayed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
