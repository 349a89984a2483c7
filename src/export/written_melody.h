#pragma once
// A recorded melody read as notes on paper: every entry that sounded a note, and every pause,
// with its written length, in the order played. The MusicXML score is made of them, and the
// MIDI file lays its beats on them.

#include "export/performance.h"

#include <cstdint>
#include <optional>

namespace ruvo {

/// One note or rest of the written melody.
struct WrittenNote {
    int entry = -1;            ///< the note-list entry it came from
    std::uint32_t onsetMs = 0; ///< when it began to sound (a rest: when its entry began)
    int quarters = 0;          ///< written length: 4 whole, 2 half, 1 quarter
    int midiNote = -1;         ///< the pitch as played, 0 to 127; -1 for a rest
    bool accent = false;       ///< a whole note, which MIDI mode plays louder (100, not 80)
    bool rest() const { return midiNote < 0; }
};

/// Reads the written notes of a melody's performance one by one, without holding them. An
/// entry is written when it sounded a note (a speaker tone of some length and of a pitch MIDI
/// has, or a note-on) or is a pause, and has a length; the others are left out, as the MIDI
/// file leaves them out. An auto-composition has none.
class WrittenMelodyReader {
public:
    explicit WrittenMelodyReader(const Performance &performance);

    /// The next written note; nullopt after the last.
    std::optional<WrittenNote> next();

private:
    /// The entry read so far, when it is written.
    std::optional<WrittenNote> pendingNote() const;

    const Performance &m_performance;
    PerformanceEvents::const_iterator m_event;
    bool m_haveEntry = false;
    PerformanceEvent m_entryStart;
    std::optional<WrittenNote> m_sounded; ///< the entry's first note
};

} // namespace ruvo
