#include "export/performance.h"

#include "notation/rounding.h"
#include "playback/entry_fields.h"
#include "playback/headless_window.h"
#include "playback/melody_run.h"
#include "sequencer/out.h"

#include <functional>

namespace ruvo {

namespace {

/// The written length of an entry in quarter notes: the length factor the run holds when the
/// entry plays (a code without a length digit keeps the one before).
int writtenQuarters(double lengthFactor) {
    return static_cast<int>(lengthFactor * 4);
}

/// The window of a recorded run: a freshly opened window with the chosen settings, which
/// tells the recorder when an entry begins. The run reads the vowel table once per entry,
/// right after its yield and after it has read the entry's fields, so that read marks the
/// entry's start and its written length.
class RecordingWindow final : public HeadlessMelodyWindow {
public:
    RecordingWindow(const MelodySettings &settings, const PlaybackState &state,
                    PerformanceRecorder *recorder, const NoteList *notes = nullptr)
        : m_state(state), m_recorder(recorder), m_notes(notes) {
        midi = settings.midiMode;
        tempo = settings.tempo;
        instrument = settings.instrument;
        table = settings.table;
    }

    VowelTable vowelTable() override {
        if (m_recorder && m_notes) {
            const bool pause = readEntry(m_notes->view(m_state.entryIndex)).isPause;
            m_recorder->markEntry(m_state.entryIndex, writtenQuarters(m_state.lengthFactor), pause);
        }
        return table;
    }

private:
    const PlaybackState &m_state;
    PerformanceRecorder *m_recorder;
    const NoteList *m_notes;
};

/// Opens `xo` as the main window does when it loads: device 0, loudness 100, the tempo.
void openLikeTheWindow(Out &xo, int tempo) {
    xo.XO_Init(0, -1);
    xo.XO_Loud(100);
    xo.XO_Temp(tempo);
}

} // namespace

QString PerformanceRecorder::deviceName(int index) {
    return index == 0 ? QStringLiteral("recorder") : QString();
}

bool PerformanceRecorder::sendShortMessage(std::uint32_t message) {
    PerformanceEvent event;
    event.kind = PerformanceEvent::Midi;
    event.ms = now();
    event.message = message;
    m_performance.events.append(event);
    return true;
}

void PerformanceRecorder::tone(int hz, int ms) {
    PerformanceEvent event;
    event.kind = PerformanceEvent::Tone;
    event.ms = now();
    event.hz = hz;
    event.durationMs = ms;
    m_performance.events.append(event);
    m_clock.tone(hz, ms);
}

void PerformanceRecorder::markEntry(int index, int quarters, bool pause) {
    PerformanceEvent event;
    event.kind = PerformanceEvent::EntryStart;
    event.ms = now();
    event.entry = index;
    event.quarters = quarters;
    event.pause = pause;
    m_performance.events.append(event);
}

Performance PerformanceRecorder::finish() {
    m_performance.endMs = now();
    Performance done = std::move(m_performance);
    m_performance = {};
    return done;
}

Performance recordMelody(const NoteList &notes, const EntryLyrics &lyrics,
                         const MelodySettings &settings, SoundServices &virtualClock) {
    PerformanceRecorder recorder(virtualClock);
    Out xo(recorder, recorder);
    openLikeTheWindow(xo, settings.tempo);
    recorder.startClock();
    PlaybackState state;
    RecordingWindow window(settings, state, &recorder, &notes);
    MelodyRun(state, recorder, xo, window).run(notes);
    Performance performance = recorder.finish(); // before the close, which takes its own time
    xo.XO_Close();
    performance.speaker = !settings.midiMode;
    performance.tempo = settings.tempo;
    performance.instrument = settings.instrument;
    performance.lyrics = lyrics;
    return performance;
}

AccompanimentText composeAccompaniment(const NoteList &notes, const MelodySettings &settings,
                                       SoundServices &virtualClock) {
    PerformanceRecorder recorder(virtualClock);
    Out xo(recorder, recorder);
    openLikeTheWindow(xo, settings.tempo);
    PlaybackState state;
    RecordingWindow window(settings, state, nullptr);
    MelodyRun(state, recorder, xo, window).run(notes);
    xo.XO_Close();
    return window.text5;
}

namespace {

/// Loads the pattern data with `load` and plays the auto-composition on `virtualClock`.
Performance recordLoadedAutoComposition(const std::function<void(Out &)> &load, int tempo,
                                        SoundServices &virtualClock) {
    PerformanceRecorder recorder(virtualClock);
    Out xo(recorder, recorder);
    openLikeTheWindow(xo, tempo);
    const int stepMs = static_cast<int>(roundToInt(tempo * 1.5));
    xo.XO_Loud(100);
    xo.XO_Temp(stepMs);
    load(xo);
    recorder.startClock();
    xo.XO_Play();
    Performance performance = recorder.finish();
    xo.XO_Close();
    performance.autoComposition = true;
    performance.stepMs = stepMs;
    return performance;
}

const QString kAutoCompositionSections = QStringLiteral("0 + 1 + 2");

} // namespace

Performance recordAutoComposition(const QString &text5, int tempo, SoundServices &virtualClock) {
    return recordLoadedAutoComposition(
        [&text5](Out &xo) { xo.XO_Load(kAutoCompositionSections, text5); }, tempo, virtualClock);
}

Performance recordAutoComposition(AccompanimentText text5, int tempo, SoundServices &virtualClock) {
    return recordLoadedAutoComposition(
        [&text5](Out &xo) {
            if (text5.isAscii()) {
                PatternList patterns = PatternList::fromLatin1(text5.toUtf8());
                text5 = {};
                xo.XO_Load(kAutoCompositionSections, std::move(patterns));
            } else {
                const QString text = text5.toString();
                text5 = {};
                xo.XO_Load(kAutoCompositionSections, text);
            }
        },
        tempo, virtualClock);
}

} // namespace ruvo
