#pragma once
// TD-PSOLA: a vowel re-sung at another pitch and length from one spoken period by period. Its
// grains, cut around the pitch marks of the spoken vowel, are laid at the new period (which
// shifts the pitch and keeps the vowel's formants), repeated or dropped to fill the new length.

#include <vector>

namespace ruvo {

/// The spoken vowel a sung one is made of: its samples and its pitch marks (ascending, one a
/// period, at least two).
struct PsolaVowel {
    const std::vector<float> *samples = nullptr;
    std::vector<int> marks;
};

/// `frames` samples of `vowel` sung at a period of `period` samples (2 or more): the spoken
/// vowel stretched or compressed over the whole length, each grain a Hann window two periods
/// long (the shorter of the spoken and the sung one, so that high notes stay clean) and brought
/// to the vowel's mean loudness, so that it is held level as a singer holds it.
std::vector<float> singVowel(const PsolaVowel &vowel, double period, int frames);

} // namespace ruvo
