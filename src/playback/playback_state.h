#pragma once
// The melody run's state. It belongs to the main window and outlives one run: what a run does
// not overwrite is still there at the next one.

#include "playback/compressed_bytes.h"

#include <QString>
#include <cstdint>

namespace ruvo {

struct PlaybackState {
    int entryIndex = 0;
    double lengthFactor = 0; ///< 1, 0.5 or 0.25; 0 at the start of every run
    int noteBase = 0;        ///< distance value (speaker) or MIDI base (MIDI) of the letter
    int sharpShift = 0;      ///< speaker: -1 for a sharp; MIDI: +1
    int toneHz = 0;
    QString instrumentHex;
    QString noteCell;
    int graphX = 0;          ///< twips
    std::int16_t graphY = 0; ///< twips
    /// The bass cells, UTF-8 (ASCII: hexadecimal digits and dots), compressed as they grow.
    CompressedBytes bassTrack;
    /// How often the drum step ran: the three drum tracks are that many copies of their drum
    /// strings, so they are kept as this count.
    qsizetype drumSteps = 0;
};

} // namespace ruvo
