#pragma once
// The melody run: plays the note list entry by entry on the speaker or through the sequencer,
// draws the graph and the colour panel, and composes the accompaniment.

#include "conversion/note_list.h"
#include "playback/entry_fields.h"
#include "interfaces/melody_window.h"
#include "playback/playback_state.h"
#include "interfaces/sound_services.h"

namespace ruvo {

class Out;

class MelodyRun {
public:
    MelodyRun(PlaybackState &state, SoundServices &services, Out &xo, MelodyWindow &window);

    /// Plays every entry of `notes`, then assembles the accompaniment.
    void run(const NoteList &notes);

    /// Ends the run after the entry that is sounding (the Esc key).
    void requestStop() { m_stopRequested = true; }

private:
    void playEntry(QStringView entry);
    void speakerPath(const EntryFields &fields);
    void pausePath();
    void midiPath(QStringView entry, const EntryFields &fields);
    void finish();
    std::optional<double> tempo();
    void sleepFor(double factorTimesTempo);

    PlaybackState &m_state;
    SoundServices &m_services;
    Out &m_xo;
    MelodyWindow &m_window;
    /// The melody cells, UTF-8, compressed as they grow. The window's accompaniment text is emptied
    /// when the run starts and gets the finished pattern text at its end; writing the growing cells
    /// into a text box at every note would cost the whole text each time.
    CompressedBytes m_melody;
    bool m_stopRequested = false;
};

} // namespace ruvo
