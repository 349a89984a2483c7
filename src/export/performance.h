#pragma once
// A performance recorded for export: every MIDI message and every speaker tone of a melody run
// or an auto-composition, with the clock reading of the virtual clock it ran on, so that a file
// holds what the user hears at the time it is heard.

#include "conversion/note_list.h"
#include "export/entry_lyrics.h"
#include "export/performance_events.h"
#include "interfaces/midi_output.h"
#include "interfaces/sound_services.h"
#include "notation/vowel_table.h"
#include "playback/accompaniment.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace ruvo {

/// What a melody run or an auto-composition sent, in order of time.
struct Performance {
    /// The messages and tones; a melody run's also the start of every entry (one per entry,
    /// in order), none an auto-composition's.
    PerformanceEvents events;
    /// Lyric of every entry (the syllable it sings); empty texts where there is none.
    EntryLyrics lyrics;
    std::uint32_t endMs = 0; ///< when the run ended
    bool speaker = false;    ///< a speaker-mode melody: tones instead of MIDI
    bool autoComposition = false;
    int stepMs = 0;     ///< the auto-composition's step time
    int tempo = 0;      ///< a melody's tempo scroll value, 50 to 300
    int instrument = 0; ///< a MIDI-mode melody's instrument, 0 to 15
};

/// What a melody export plays: the window's state when it starts.
struct MelodySettings {
    bool midiMode = false; ///< "играть Midi"; else speaker mode
    int tempo = 100;       ///< HScroll1, 50 to 300
    int instrument = 0;    ///< 0 to 15
    VowelTable table;      ///< as the settings window shows it
};

/// A MIDI output and a clock decorator that note down what a run sends and sounds. The clock
/// must be a virtual one: nothing sounds and the run takes no real time.
class PerformanceRecorder final : public MidiOutput, public SoundServices {
public:
    explicit PerformanceRecorder(SoundServices &clock) : m_clock(clock) {}

    /// Times count from now on: the clock reading now is time 0 of the recording.
    void startClock() { m_origin = m_clock.clockMs(); }

    // MidiOutput: one device, always open
    int deviceCount() override { return 1; }
    QString deviceName(int index) override;
    bool open(int index) override { return index == 0 || index == -1; }
    void close() override {}
    bool sendShortMessage(std::uint32_t message) override;

    // SoundServices
    void tone(int hz, int ms) override;
    void sleep(int ms) override { m_clock.sleep(ms); }
    std::uint32_t clockMs() override { return m_clock.clockMs(); }
    void yield() override { m_clock.yield(); }
    void stopSounding() override { m_clock.stopSounding(); }

    /// The run has begun entry `index`, written `quarters` quarter notes long (0 to 4), a
    /// pause or not.
    void markEntry(int index, int quarters, bool pause);

    /// Hands over what was recorded, with the clock's reading as the end.
    Performance finish();

private:
    /// Milliseconds since the recording's time 0, in wrapping 32-bit arithmetic.
    std::uint32_t now() { return m_clock.clockMs() - m_origin; }

    SoundServices &m_clock;
    std::uint32_t m_origin = 0;
    Performance m_performance;
};

/// Runs the melody of `notes` as the play command does, on `virtualClock`, and records it;
/// times count from the start of the run. `lyrics` gives the text of every entry, or none.
Performance recordMelody(const NoteList &notes, const EntryLyrics &lyrics,
                         const MelodySettings &settings, SoundServices &virtualClock);

/// The accompaniment text `text5` played as the auto-composition plays it (loudness 100, step
/// time tempo x 1.5 rounded half to even, sections "0 + 1 + 2"), recorded on `virtualClock`.
Performance recordAutoComposition(const QString &text5, int tempo, SoundServices &virtualClock);

/// The same for the text a run composed. The sequencer holds it at one byte a character (it is
/// ASCII), and `text5`'s parts go once that copy is made, unless others share them.
Performance recordAutoComposition(AccompanimentText text5, int tempo, SoundServices &virtualClock);

/// The accompaniment text a melody run leaves in Text5, run on `virtualClock` with nothing
/// sounding.
AccompanimentText composeAccompaniment(const NoteList &notes, const MelodySettings &settings,
                                       SoundServices &virtualClock);

} // namespace ruvo
