/*
 * Turns a spoken syllable into samples at the singing rate with its vowel's edges and pitch marks.
 * The sound is resampled first, then silence is cut at the front and among the consonants, and
 * only then is the vowel's period measured and marked. That order matters: each cut moves the
 * vowel's edges, which are corrected at once, so the marks are made on the final samples. A
 * syllable without a usable period or two marks gives nullopt.
 */
#include "voice/syllable_sound.h"

#include "voice/pitch_marks.h"

#include <algorithm>
#include <cmath>

namespace ruvo {

namespace {

// Repeats the first or last sample for neighbours beyond the ends; `samples` must not be empty, or
// the clamp's bounds would cross.
float at(const std::vector<float> &samples, std::int64_t i) {
    const auto last = static_cast<std::int64_t>(samples.size()) - 1;
    return samples[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, last))];
}

float peakOf(const std::vector<float> &samples) {
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// The product needs 64 bits: index 50000 times 44100 is already past the range of a 32-bit int.
int scaled(int index, int fromRate, int toRate) {
    return static_cast<int>(static_cast<std::int64_t>(index) * toRate / fromRate);
}

/// The samples before the first one of `samples[0, limit)` that is heard.
int leadingSilence(const std::vector<float> &samples, int limit) {
    constexpr float kHeard = 2.0e-3f;
    int first = 0;
    while (first < limit && std::fabs(samples[static_cast<std::size_t>(first)]) < kHeard)
        ++first;
    return first;
}

/// Shortens every silence among the consonants (a plosive's closure) to 2 ms: held in a
/// phrase, the consonants follow a sounding vowel, and a closure would be a gap in the line.
void squeezeSilences(SyllableSound &sound, int sampleRate) {
    // Relative to the loudest sample, so a softly spoken syllable is squeezed like a loud one; in
    // an all-zero sound nothing is below it and nothing is dropped.
    const float quiet = 0.01f * peakOf(sound.samples);
    const auto kept = static_cast<std::size_t>(sampleRate / 500);
    std::vector<float> squeezed;
    squeezed.reserve(sound.samples.size());
    std::size_t run = 0;
    int removedBefore = 0;
    int removedInside = 0;
    const auto vowelBegin = static_cast<std::size_t>(sound.vowelBegin);
    const auto vowelEnd = static_cast<std::size_t>(sound.vowelEnd);
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        const bool consonant = i < vowelBegin || i >= vowelEnd;
        run = consonant && std::fabs(sound.samples[i]) < quiet ? run + 1 : 0;
        // The start of each run stays: at 48000 Hz, 480 quiet samples keep 96 and lose 384.
        if (run > kept) {
            (i < vowelBegin ? removedBefore : removedInside) += 1;
            continue;
        }
        squeezed.push_back(sound.samples[i]);
    }
    sound.samples = std::move(squeezed);
    // Both edges move by what was cut before the vowel, so its length is unchanged; cuts after it
    // move neither.
    sound.vowelBegin -= removedBefore;
    sound.vowelEnd -= removedBefore;
}

} // namespace

std::vector<float> resampled(const std::vector<float> &samples, int fromRate, int toRate) {
    if (samples.empty() || fromRate == toRate)
        return samples;
    const auto frames =
        static_cast<std::size_t>(static_cast<double>(samples.size()) * toRate / fromRate);
    std::vector<float> out(frames);
    const double step = static_cast<double>(fromRate) / toRate;
    for (std::size_t i = 0; i < frames; ++i) {
        const double position = static_cast<double>(i) * step;
        const auto k = static_cast<std::int64_t>(position);
        const double t = position - static_cast<double>(k);
        const double p0 = at(samples, k - 1);
        const double p1 = at(samples, k);
        const double p2 = at(samples, k + 1);
        const double p3 = at(samples, k + 2);
        // At t = 0 this is exactly p1; at t = 0.5 the weights are -1/16, 9/16, 9/16 and -1/16.
        out[i] = static_cast<float>(
            p1 + 0.5 * t *
                     (p2 - p0 +
                      t * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + t * (3.0 * (p1 - p2) + p3 - p0))));
    }
    return out;
}

std::optional<SyllableSound> prepareSyllable(const SpokenSyllable &spoken, int sampleRate) {
    if (spoken.sampleRate <= 0 || spoken.samples.empty())
        return std::nullopt;
    SyllableSound sound;
    sound.samples = resampled(spoken.samples, spoken.sampleRate, sampleRate);
    int size = static_cast<int>(sound.samples.size());
    sound.vowelBegin =
        std::clamp(scaled(spoken.vowelBegin, spoken.sampleRate, sampleRate), 0, size);
    sound.vowelEnd =
        std::clamp(scaled(spoken.vowelEnd, spoken.sampleRate, sampleRate), sound.vowelBegin, size);
    // the silence before the first sound (a plosive's closure at the start) is no consonant
    // to be placed: in a phrase it would be a gap
    const int silent = leadingSilence(sound.samples, sound.vowelBegin);
    sound.samples.erase(sound.samples.begin(), sound.samples.begin() + silent);
    // The search stopped at the vowel, so this cannot go below zero.
    sound.vowelBegin -= silent;
    sound.vowelEnd -= silent;
    squeezeSilences(sound, sampleRate);
    size = static_cast<int>(sound.samples.size());
    const int minPeriod = sampleRate / 1000;
    const int maxPeriod = sampleRate / 50;
    // a vowel shorter than three of the longest periods is measured with what lies around it
    int begin = sound.vowelBegin;
    int end = sound.vowelEnd;
    if (end - begin < 3 * maxPeriod) {
        // At 48000 Hz a vowel of 2000 samples is short of 2880, so each side gains 441; the added
        // 1 makes up for the halving's rounding.
        const int widen = (3 * maxPeriod - (end - begin)) / 2 + 1;
        begin = std::max(0, begin - widen);
        end = std::min(size, end + widen);
    }
    const double period = voicedPeriod(sound.samples, begin, end, minPeriod, maxPeriod);
    if (period <= 0)
        return std::nullopt;
    sound.marks = pitchMarks(sound.samples, sound.vowelBegin, sound.vowelEnd, period);
    // Falls back to the widened window; for a long vowel that is the same range again.
    if (sound.marks.size() < 2)
        sound.marks = pitchMarks(sound.samples, begin, end, period);
    if (sound.marks.size() < 2)
        return std::nullopt;
    return sound;
}

} // namespace ruvo
