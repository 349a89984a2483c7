#pragma once
// One system of the score laid out: its staff and clef, its notes spaced to fill the line (each
// syllable kept clear of the next), their stems, ledger lines, sharps and accents, the barline
// that ends it, and the lyrics under it; then set below the systems before it.

#include "engraving/score_layout.h"

namespace ruvo {

/// Lays out `system` below what `layout` holds; the score's metronome mark too, above the
/// first system.
void laySystem(ScoreLayout &layout, const ScoreSystem &system);

} // namespace ruvo
