#pragma once
// The window side of runs without a window: a melody window as a freshly opened main window
// has it, and picture areas that only remember what was asked of them.

#include "interfaces/melody_window.h"
#include "interfaces/picture_surface.h"
#include "notation/vowel_table.h"
#include "playback/accompaniment.h"

#include <QString>

namespace ruvo {

/// A surface that only remembers what was asked of it, for runs without a window.
class HeadlessPicture final : public PictureSurface {
public:
    HeadlessPicture(int widthTwips = 5415, int heightTwips = 1215)
        : m_width(widthTwips), m_height(heightTwips) {}

    void clear() override {
        ++clears;
        circlesSinceClear = 0;
    }
    void setFillSolid() override { fillSolid = true; }
    void setFillColour(ColourValue colour) override { fillColour = colour; }
    void setBackColour(ColourValue colour) override { backColour = colour; }
    int widthTwips() const override { return m_width; }
    int heightTwips() const override { return m_height; }
    void drawCircle(int x, int y, int) override {
        lastX = x;
        lastY = y;
        ++circlesSinceClear;
    }

    int clears = 0;
    int circlesSinceClear = 0;
    bool fillSolid = false;
    ColourValue fillColour = 0;
    ColourValue backColour = kButtonFaceColour;
    int lastX = 0;
    int lastY = 0;

private:
    int m_width;
    int m_height;
};

/// The window state of a run without a window, as a freshly opened main window has it.
class HeadlessMelodyWindow : public MelodyWindow {
public:
    void parkFocus() override {}
    void setAutoCompositionEnabled(bool enabled) override { autoCompositionEnabled = enabled; }
    bool speakerMode() override { return !midi; }
    bool midiModeSelected() override { return midi; }
    QString tempoText() override { return QString::number(tempo); }
    int tempoScrollValue() override { return tempo; }
    int instrumentIndex() override { return instrument; }
    VowelTable vowelTable() override { return table; }
    PictureSurface &graph() override { return graphPicture; }
    PictureSurface &panel() override { return panelPicture; }
    void setAccompanimentText(const AccompanimentText &text) override { text5 = text; }
    bool closing() override { return closed; }

    bool midi = false;
    int tempo = 100;
    int instrument = 0;
    VowelTable table;
    HeadlessPicture graphPicture;
    HeadlessPicture panelPicture;
    AccompanimentText text5;
    bool autoCompositionEnabled = false;
    /// Set when the run has no window any more (ruvo-cli stopped by a signal): the melody run
    /// returns at its next step, as it does when the main window closes.
    bool closed = false;
};

} // namespace ruvo
