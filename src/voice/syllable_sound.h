#pragma once
// A spoken syllable made ready to be sung: at the voice's sample rate, its vowel found and
// marked period by period.

#include "interfaces/speech_sounds.h"

#include <optional>
#include <vector>

namespace ruvo {

struct SyllableSound {
    std::vector<float> samples; ///< at the voice's rate
    int vowelBegin = 0;         ///< the consonants before the vowel end here
    int vowelEnd = 0;           ///< the consonants after it begin here
    std::vector<int> marks;     ///< one a period of the vowel, at least two
};

/// `spoken` re-sampled to `sampleRate` (cubic interpolation) with the pitch marks of its vowel;
/// nullopt when the vowel holds no two periods of a voice between 50 and 1000 Hz. A vowel too
/// short for two periods is marked over the voiced sounds beside it.
std::optional<SyllableSound> prepareSyllable(const SpokenSyllable &spoken, int sampleRate);

/// `samples` at `fromRate` re-sampled to `toRate`, by cubic (Catmull-Rom) interpolation.
std::vector<float> resampled(const std::vector<float> &samples, int fromRate, int toRate);

} // namespace ruvo
