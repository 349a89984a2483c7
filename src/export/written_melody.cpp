/*
 * Turns a performance's events into written notes, closing an entry when the next one starts or
 * the events end. next() collects an entry's first sounding event, and pendingNote() then decides
 * whether the entry is written. The performance must outlive the reader, which refers to it.
 */
#include "export/written_melody.h"

#include "export/midi_file.h"

namespace ruvo {

namespace {

// A note-on with velocity 0 is a note-off, so it does not count: 0x643C90 is note 60 at velocity
// 100, 0x003C90 is its release.
bool isNoteOn(std::uint32_t packed) {
    return (packed & 0xF0) == 0x90 && ((packed >> 16) & 0x7F) != 0;
}

} // namespace

WrittenMelodyReader::WrittenMelodyReader(const Performance &performance)
    : m_performance(performance), m_event(performance.events.begin()) {}

std::optional<WrittenNote> WrittenMelodyReader::pendingNote() const {
    if (!m_haveEntry || m_entryStart.quarters <= 0)
        return std::nullopt;
    if (m_entryStart.pause) {
        WrittenNote rest;
        rest.entry = m_entryStart.entry;
        rest.onsetMs = m_entryStart.ms;
        rest.quarters = m_entryStart.quarters;
        return rest;
    }
    if (!m_sounded)
        return std::nullopt;
    WrittenNote note = *m_sounded;
    note.quarters = m_entryStart.quarters;
    note.accent = note.quarters == 4;
    return note;
}

std::optional<WrittenNote> WrittenMelodyReader::next() {
    if (m_performance.autoComposition)
        return std::nullopt;
    while (m_event != m_performance.events.end()) {
        const PerformanceEvent event = *m_event;
        ++m_event;
        if (event.kind == PerformanceEvent::EntryStart) {
            const std::optional<WrittenNote> done = pendingNote();
            // The new entry is stored before the finished one is returned, so the next call goes
            // on inside it.
            m_haveEntry = true;
            m_entryStart = event;
            m_sounded.reset();
            if (done)
                return done;
            continue;
        }
        if (!m_haveEntry || m_sounded)
            continue;
        int note = -1;
        if (event.kind == PerformanceEvent::Tone && event.durationMs > 0)
            note = speakerToneNote(event.hz);
        else if (event.kind == PerformanceEvent::Midi && isNoteOn(event.message))
            note = static_cast<int>((event.message >> 8) & 0x7F);
        if (note < 0)
            continue;
        WrittenNote sounded;
        sounded.entry = m_entryStart.entry;
        sounded.onsetMs = event.ms;
        sounded.midiNote = note;
        m_sounded = sounded;
    }
    const std::optional<WrittenNote> last = pendingNote();
    // Without this, another call after the end would return the last note again.
    m_haveEntry = false;
    return last;
}

} // namespace ruvo
