/*
 * Walks the note list, and for each entry updates the display, then sounds it on the speaker or
 * through the sequencer. Fields read from an entry go into the shared PlaybackState, where they
 * stay for later entries that lack them. MIDI notes and pauses also add accompaniment cells, which
 * are assembled into text when the run ends. Stop and close requests are looked at between steps,
 * since they can arrive while a yield, sleep or playback is under way.
 */
#include "playback/melody_run.h"

#include "notation/note_code.h"
#include "notation/rounding.h"
#include "playback/accompaniment.h"
#include "playback/display_steps.h"
#include "playback/entry_fields.h"
#include "sequencer/out.h"

namespace ruvo {

namespace {

const QString kCRLF = QStringLiteral("\r\n");
constexpr int kMidiVelocity = 80;
constexpr int kWholeNoteVelocity = 100;

/// Two upper-case hexadecimal digits for the instrument (00 to 0F).
QString instrumentHex(int index) {
    return upperHex(index).rightJustified(2, u'0');
}

/// The note number as the track text writes it; a negative number as its 32-bit pattern.
QString noteHex(long long m) {
    return upperHex(m < 0 ? (m & 0xFFFFFFFFLL) : m);
}

} // namespace

MelodyRun::MelodyRun(PlaybackState &state, SoundServices &services, Out &xo, MelodyWindow &window)
    : m_state(state), m_services(services), m_xo(xo), m_window(window) {}

void MelodyRun::run(const NoteList &notes) {
    m_window.parkFocus();
    m_window.setAutoCompositionEnabled(false);
    prepareGraph(m_window.graph(), m_state);
    m_state.noteCell.clear();
    m_melody.clear();
    m_window.setAccompanimentText(AccompanimentText());
    m_state.bassTrack.clear();
    m_state.drumSteps = 0;
    // Until an entry gives a readable length, tones and sleeps come out at 0 ms.
    m_state.lengthFactor = 0;

    const qsizetype count = notes.size();
    for (m_state.entryIndex = 0; m_state.entryIndex < count; ++m_state.entryIndex) {
        m_services.yield();
        // Closing returns without finish(), so the window is not touched again; a stop breaks out
        // instead and still gets the accompaniment of the entries played so far.
        if (m_window.closing())
            return;
        if (m_stopRequested) // a stop during the yield starts no other entry
            break;
        // a cell of the accompaniment is two characters, one step
        m_window.entryStarting(m_state.entryIndex, m_melody.size() / 2);
        playEntry(notes.view(m_state.entryIndex));
        if (m_window.closing())
            return;
        if (m_stopRequested)
            break;
    }
    finish();
}

void MelodyRun::playEntry(QStringView entry) {
    const EntryFields fields = readEntry(entry);
    // For the speaker noteBase is a distance and a sharp shifts it by -1; midiPath replaces both
    // with a MIDI number and +1.
    if (fields.distance)
        m_state.noteBase = *fields.distance;
    if (fields.lengthFactor)
        m_state.lengthFactor = *fields.lengthFactor;
    if (fields.sharp)
        m_state.sharpShift = *fields.sharp ? -1 : 0;

    // Fetched again for each entry, so a table changed during the run takes effect at the next
    // one.
    const VowelTable table = m_window.vowelTable();
    vowelColourStep(entry, table, table.pauseCode(), m_window.graph(), m_window.panel());
    graphPointStep(fields, m_window.graph(), m_state);

    if (fields.isPause)
        pausePath();
    else if (!fields.octave)
        return; // a stray character in place of the octave: nothing to sound
    else if (m_window.speakerMode())
        speakerPath(fields);
    else
        midiPath(entry, fields);
}

std::optional<double> MelodyRun::tempo() {
    bool ok = false;
    const double t = m_window.tempoText().trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return t;
}

void MelodyRun::sleepFor(double tempoMultiple) {
    // At tempo 100 a length factor of 0.25 gives 0.25 * 5 * 100 = 125 ms for a pause and 0.25 * 2
    // * 100 = 50 ms for a MIDI note.
    if (const auto t = tempo())
        m_services.sleep(static_cast<int>(roundToInt(m_state.lengthFactor * tempoMultiple * *t)));
}

void MelodyRun::speakerPath(const EntryFields &fields) {
    m_state.toneHz =
        speakerFrequency(distanceFrequency(m_state.noteBase + m_state.sharpShift, *fields.octave));
    if (const auto t = tempo()) {
        const auto ms = roundToInt(m_state.lengthFactor * (*t * 5));
        m_services.tone(m_state.toneHz, static_cast<int>(ms));
    }
}

void MelodyRun::pausePath() {
    sleepFor(5);
    pauseCellsStep(m_melody, m_state);
}

void MelodyRun::midiPath(QStringView entry, const EntryFields &fields) {
    if (fields.semitone)
        m_state.noteBase = 36 + *fields.semitone;
    if (entry.size() == 4 && entry[2] == u'#')
        m_state.sharpShift = 1;
    else if (entry.size() <= 3)
        m_state.sharpShift = 0;
    m_state.instrumentHex = instrumentHex(m_window.instrumentIndex());
    // "2C#3" gives 36 + 0 + 1 + 12 * 2 = 61, written "3D".
    const long long m = m_state.noteBase + m_state.sharpShift + 12LL * (*fields.octave - 1);
    m_state.noteCell = noteHex(m);
    bassCellStep(static_cast<int>(m), m_state);
    m_xo.XO_Loud(kMidiVelocity);
    // This has to come before melodyCellsStep, which copies the note's cells with the extra empty
    // one included.
    if (m_state.lengthFactor == 1.0) {
        wholeNoteStep(m_state);
        m_xo.XO_Loud(kWholeNoteVelocity);
    }
    melodyCellsStep(m_melody, m_state);
    drumStep(m_state);

    // From here noteCell holds a whole track line instead of cells, so the melody must already
    // have taken them. Instrument 0 and cell "3D" give "0000:3D"; the second CR LF added at
    // XO_Load ends the pattern with an empty line.
    m_state.noteCell = QStringLiteral("0") + m_state.instrumentHex + QStringLiteral("0:") +
                       m_state.noteCell + kCRLF;
    m_xo.XO_Temp(m_window.tempoScrollValue());
    m_xo.XO_Load(QStringLiteral("0"), m_state.noteCell + kCRLF);
    m_xo.XO_Play();
    // A stop during the note's sequencer step ends the note there: the wait that follows would
    // not see it (a sleep hears only the stops that come while it waits).
    if (m_window.closing() || m_stopRequested)
        return;
    sleepFor(2);
    m_xo.XO_Stop();
}

void MelodyRun::finish() {
    resetDisplay(m_window.graph(), m_window.panel());
    // The text is set before automatic composition is enabled again, which happens in MIDI mode
    // only; after a speaker run it stays off.
    m_window.setAccompanimentText(assembleTracks(m_melody, m_state));
    if (m_window.midiModeSelected())
        m_window.setAutoCompositionEnabled(true);
    m_window.runFinished();
}

} // namespace ruvo
