#pragma once
// Where a pitch sits on the five-line staff, and the proportions of a printed score, in staff
// spaces (the distance of two staff lines).

#include "export/score_model.h"

namespace ruvo {

/// The staff step of MIDI note `note` (0 to 127) under `clef`: 0 the bottom line, 1 the space
/// above it, 8 the top line. Spelled in sharps, as the MusicXML score spells it (C C# D D# E
/// F F# G G# A A# B), so a sharp shares its natural's step.
int staffStep(int note, Clef clef);

/// True when MIDI note `note` is written with a sharp.
bool isSharp(int note);

namespace proportion {
inline constexpr qreal kStaffLine = 0.1;
inline constexpr qreal kLedgerLine = 0.16;
inline constexpr qreal kLedgerOverhang = 0.35;
inline constexpr qreal kStem = 0.12;
inline constexpr qreal kStemLength = 3.5;
inline constexpr qreal kThinBarline = 0.16;
inline constexpr qreal kThickBarline = 0.5;
inline constexpr qreal kFinalBarlineGap = 0.4;
inline constexpr qreal kClefIndent = 0.6;
inline constexpr qreal kAfterClef = 1.4;
inline constexpr qreal kBeforeBarline = 1.2;
inline constexpr qreal kAccidentalGap = 0.25;
inline constexpr qreal kAccentGap = 0.5;
inline constexpr qreal kLyricsGap = 1.2;
inline constexpr qreal kWordGap = 0.7;
inline constexpr qreal kHyphenLength = 0.7;
inline constexpr qreal kHyphenGap = 0.35;
inline constexpr qreal kHyphenThickness = 0.12;
inline constexpr qreal kSystemGap = 2.0;
inline constexpr qreal kTitleGap = 2.0;
inline constexpr qreal kMarkGap = 0.8;
/// text sizes
inline constexpr qreal kLyricSize = 1.6;
inline constexpr qreal kTitleSize = 2.6;
inline constexpr qreal kMarkSize = 1.5;
/// the space after a note beside its head: a quarter, a half and a whole note's
inline constexpr qreal kQuarterSpace = 2.0;
inline constexpr qreal kHalfSpace = 2.9;
inline constexpr qreal kWholeSpace = 4.2;
/// how far the spacing squeezes and stretches a system to fill the line
inline constexpr qreal kLeastSpacing = 0.3;
inline constexpr qreal kMostSpacing = 2.0;
} // namespace proportion

} // namespace ruvo
