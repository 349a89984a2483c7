#include "engraving/staff_geometry.h"

namespace ruvo {

namespace {

/// The bottom line's note as a diatonic number (octave x 7 + step, C = 0): E4 in the treble
/// clef, G2 in the bass clef.
constexpr int kTrebleBottom = 4 * 7 + 2;
constexpr int kBassBottom = 2 * 7 + 4;

} // namespace

bool isSharp(int note) {
    static const bool kSharp[] = {false, true,  false, true,  false, false,
                                  true,  false, true,  false, true,  false};
    return kSharp[note % 12];
}

int staffStep(int note, Clef clef) {
    static const int kDiatonic[] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    const int diatonic = (note / 12 - 1) * 7 + kDiatonic[note % 12];
    return diatonic - (clef == Clef::Bass ? kBassBottom : kTrebleBottom);
}

} // namespace ruvo
