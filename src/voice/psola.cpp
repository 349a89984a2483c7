#include "voice/psola.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ruvo {

namespace {

/// The spoken period around mark `i`: the distance to its neighbours.
double periodAround(const std::vector<int> &marks, std::size_t i) {
    if (i == 0)
        return marks[1] - marks[0];
    if (i + 1 == marks.size())
        return marks[i] - marks[i - 1];
    return (marks[i + 1] - marks[i - 1]) / 2.0;
}

/// The loudness (root mean square) of the spoken period around each mark.
std::vector<double> grainLoudness(const PsolaVowel &vowel) {
    const std::vector<float> &samples = *vowel.samples;
    std::vector<double> loudness;
    loudness.reserve(vowel.marks.size());
    for (std::size_t i = 0; i < vowel.marks.size(); ++i) {
        const auto half = static_cast<int>(periodAround(vowel.marks, i) / 2);
        const int from = std::max(0, vowel.marks[i] - half);
        const int to = std::min(static_cast<int>(samples.size()), vowel.marks[i] + half + 1);
        double sum = 0;
        for (int k = from; k < to; ++k)
            sum +=
                double(samples[static_cast<std::size_t>(k)]) * samples[static_cast<std::size_t>(k)];
        loudness.push_back(std::sqrt(sum / std::max(1, to - from)));
    }
    return loudness;
}

/// The mean of `values[from, to]`.
double mean(const std::vector<double> &values, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i <= to; ++i)
        sum += values[i];
    return sum / static_cast<double>(to - from + 1);
}

/// The first and the last mark of the vowel's steady part: the periods around the loudest one
/// within 10 dB of it. A syllable spoken alone fades in and out; held, its fading ends would
/// last as long as the note.
std::pair<std::size_t, std::size_t> steadyMarks(const std::vector<double> &loudness) {
    const auto loudest = static_cast<std::size_t>(
        std::max_element(loudness.begin(), loudness.end()) - loudness.begin());
    const double floor = loudness[loudest] * 0.3;
    std::size_t from = loudest;
    while (from > 0 && loudness[from - 1] >= floor)
        --from;
    std::size_t to = loudest;
    while (to + 1 < loudness.size() && loudness[to + 1] >= floor)
        ++to;
    // two periods at least, so that there is a grain to repeat
    if (to == from)
        to + 1 < loudness.size() ? ++to : --from;
    return {from, to};
}

/// Adds the grain of `samples` around `mark`, `half` samples each side under a Hann window,
/// times `gain`, into `out` around `at`.
void addGrain(const std::vector<float> &samples, int mark, int half, double gain,
              std::vector<float> &out, int at) {
    const int size = static_cast<int>(out.size());
    const int sourceSize = static_cast<int>(samples.size());
    for (int k = -half; k <= half; ++k) {
        const int to = at + k;
        const int from = mark + k;
        if (to < 0 || to >= size || from < 0 || from >= sourceSize)
            continue;
        const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * k / (half + 1));
        out[static_cast<std::size_t>(to)] +=
            static_cast<float>(gain * window * samples[static_cast<std::size_t>(from)]);
    }
}

} // namespace

std::vector<float> singVowel(const PsolaVowel &vowel, double period, int frames) {
    std::vector<float> out(static_cast<std::size_t>(std::max(0, frames)), 0.0f);
    if (vowel.samples == nullptr || vowel.marks.size() < 2 || period < 2 || frames <= 0)
        return out;
    const std::vector<double> loudness = grainLoudness(vowel);
    const auto [steadyFrom, steadyTo] = steadyMarks(loudness);
    const double level = mean(loudness, steadyFrom, steadyTo);
    const double first = vowel.marks[steadyFrom];
    const double spoken = vowel.marks[steadyTo] - first;
    std::size_t mark = steadyFrom;
    // a grain every period from the vowel's first sample on, the last past its end
    const auto grains = static_cast<int>(std::ceil((frames + period) / period));
    for (int grain = 0; grain < grains; ++grain) {
        const double at = grain * period;
        const double source = first + spoken * std::clamp(at / frames, 0.0, 1.0);
        while (mark + 1 <= steadyTo &&
               std::abs(vowel.marks[mark + 1] - source) <= std::abs(vowel.marks[mark] - source))
            ++mark;
        const double own = periodAround(vowel.marks, mark);
        const auto half = static_cast<int>(std::min(own, period));
        // grains overlapping more closely than they were spoken add up louder: each is scaled
        // down by as much, and brought to the vowel's mean loudness
        const double levelGain = std::clamp(level / (loudness[mark] + 1e-9), 0.25, 4.0);
        const double gain = levelGain * period / std::max(1, half);
        addGrain(*vowel.samples, vowel.marks[mark], half, gain, out, static_cast<int>(at));
    }
    return out;
}

} // namespace ruvo
