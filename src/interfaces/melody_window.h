#pragma once
// What a melody run reads and changes in the main window. The window implements it over its
// controls; runs without a window use
// HeadlessMelodyWindow (playback/headless_window.h).

#include "interfaces/picture_surface.h"

#include <QString>

namespace ruvo {

class AccompanimentText;
class VowelTable;

class MelodyWindow {
public:
    virtual ~MelodyWindow() = default;

    /// Moves the keyboard focus away from the control just used.
    virtual void parkFocus() = 0;
    virtual void setAutoCompositionEnabled(bool enabled) = 0; ///< Command5
    virtual bool speakerMode() = 0;                           ///< Option1 selected
    virtual bool midiModeSelected() = 0;                      ///< Option2 selected
    virtual QString tempoText() = 0;    ///< Text3, read as a decimal number when needed
    virtual int tempoScrollValue() = 0; ///< HScroll1, 50 to 300
    virtual int instrumentIndex() = 0;  ///< the program of the melody's notes, 0 to 15
    /// The vowel table and pause code as the settings window shows them now.
    virtual VowelTable vowelTable() = 0;
    virtual PictureSurface &graph() = 0; ///< Picture1
    virtual PictureSurface &panel() = 0; ///< Picture2
    /// Text5: the accompaniment pattern text, kept in parts (its whole text is several times
    /// as long as the poem).
    virtual void setAccompanimentText(const AccompanimentText &text) = 0;
    /// True once the window is closing: the run must stop touching it at once.
    virtual bool closing() = 0;
    /// Entry `index` of the note list starts: the window may show where it is. Its cells in the
    /// accompaniment start at step `accompanimentStep` (the auto-composition's step, from 0).
    virtual void entryStarting(qsizetype index, qsizetype accompanimentStep) {
        (void)index;
        (void)accompanimentStep;
    }
    /// The run has ended: whatever entryStarting showed goes.
    virtual void runFinished() {}
};

} // namespace ruvo
