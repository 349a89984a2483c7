// The sung melody's notes from a recorded run: on the MIDI mode's times, and beside the
// auto-composition on its melody's times, so that the voice keeps time with the bass and drums.

#include "conversion/conversion.h"
#include "export/sung_melody.h"
#include "export_test_util.h"
#include "platform/virtual/virtual_sound_services.h"

#include <QFile>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

struct Recorded {
    Performance melody;
    Performance autoComposition;
};

Recorded recordedSamplePoem() {
    QFile file(samplePoemPath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text =
        QString::fromUtf8(file.readAll()).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const VowelTable table;
    EntrySources sources;
    const NoteList notes =
        convertToNotes(text, defaultStripSet(), table, table.pauseCode(), &sources);
    MelodySettings settings;
    settings.midiMode = true;
    Recorded recorded;
    VirtualSoundServices clock;
    recorded.melody = recordMelody(notes, entryLyrics(text, std::move(sources)), settings, clock);
    VirtualSoundServices composing;
    AccompanimentText text5 = composeAccompaniment(notes, settings, composing);
    VirtualSoundServices playing;
    recorded.autoComposition = recordAutoComposition(std::move(text5), settings.tempo, playing);
    return recorded;
}

/// The times of the note-ons of channel 1 (the melody's) of `performance`.
std::vector<std::uint32_t> melodyOnsets(const Performance &performance) {
    std::vector<std::uint32_t> onsets;
    for (const PerformanceEvent &event : performance.events)
        if (event.kind == PerformanceEvent::Midi && (event.message & 0xFF) == 0x90 &&
            ((event.message >> 16) & 0x7F) != 0)
            onsets.push_back(event.ms);
    return onsets;
}

TEST(SungMelody, BesideTheAutoCompositionEachSyllableIsOnItsMelodysNoteInOrder) {
    const Recorded recorded = recordedSamplePoem();
    const std::vector<SungNote> alone = sungNotes(recorded.melody, SingingVoice::High);
    const std::vector<SungNote> beside =
        sungNotesOn(recorded.autoComposition, recorded.melody, SingingVoice::High);
    const std::vector<std::uint32_t> onsets = melodyOnsets(recorded.autoComposition);
    ASSERT_EQ(alone.size(), 40u);
    ASSERT_EQ(beside.size(), std::min(alone.size(), onsets.size()));
    for (std::size_t i = 0; i < beside.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(beside[i].letters, alone[i].letters);
        EXPECT_EQ(beside[i].onsetMs, onsets[i]);
        EXPECT_NEAR(beside[i].hz, alone[i].hz, 1e-9);
        // sung until before the next note, with room for its consonants
        if (i + 1 < beside.size()) {
            EXPECT_GT(beside[i].endMs, beside[i].onsetMs);
            EXPECT_LT(beside[i].endMs, onsets[i + 1]);
        }
    }
    // and the melody's channel is left to the voice
    EXPECT_TRUE(melodyOnsets({withoutMelody(recorded.autoComposition.events)}).empty());
}

TEST(SungMelody, TheLowVoiceIsAnOctaveBelowTheHigh) {
    const Recorded recorded = recordedSamplePoem();
    const std::vector<SungNote> high = sungNotes(recorded.melody, SingingVoice::High);
    const std::vector<SungNote> low = sungNotes(recorded.melody, SingingVoice::Low);
    ASSERT_EQ(high.size(), low.size());
    for (std::size_t i = 0; i < high.size(); ++i)
        EXPECT_NEAR(low[i].hz * 2, high[i].hz, 1e-9) << i;
}

} // namespace
} // namespace ruvo::testing
