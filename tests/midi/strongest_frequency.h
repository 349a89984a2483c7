#pragma once
// The strongest frequency of a recorded sound, to 1 Hz, by a Goertzel scan.

#include <cmath>
#include <numbers>
#include <vector>

namespace ruvo::testing {

/// Power of `samples` at `hz`.
inline double powerAt(const std::vector<float> &samples, int sampleRate, double hz) {
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / sampleRate);
    double previous = 0.0, beforePrevious = 0.0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious -
           coefficient * previous * beforePrevious;
}

/// The whole-hertz frequency from `lowHz` to `highHz` where `samples` are strongest.
inline int strongestFrequency(const std::vector<float> &samples, int sampleRate, int lowHz,
                              int highHz) {
    int best = lowHz;
    double bestPower = -1.0;
    for (int hz = lowHz; hz <= highHz; ++hz) {
        const double power = powerAt(samples, sampleRate, hz);
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

inline float peakOf(const std::vector<float> &samples) {
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return peak;
}

} // namespace ruvo::testing
