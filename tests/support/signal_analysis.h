#pragma once
// Small measurements on mono float recordings and renderings: where the sound is, its strongest
// frequency, the power of one frequency (Goertzel), its level.

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::testing {

/// Samples of a raw little-endian float32 mono file; empty when it cannot be read.
std::vector<float> readRawFloat(const QString &path);

/// A stretch of samples [begin, end).
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t length() const { return end - begin; }
};

/// Stretches where |sample| reaches `threshold`, with gaps shorter than `bridge` samples
/// inside one stretch (a wave crosses zero; a stretch is a sound).
std::vector<Span> soundSpans(const std::vector<float> &samples, float threshold,
                             std::size_t bridge);

/// The spans as "begin+length" in milliseconds at `rate`, for failure messages.
std::string spansText(const std::vector<Span> &spans, int rate);

/// All of the samples.
inline Span wholeOf(const std::vector<float> &samples) {
    return {0, samples.size()};
}

/// Power of frequency `hz` over the span, per sample squared (a sine of amplitude a: a^2/4).
double goertzelPower(const std::vector<float> &samples, Span span, double hz, int rate);

/// The frequency between `lowHz` and `highHz` with the most power, to 0.1 Hz.
double strongestFrequency(const std::vector<float> &samples, Span span, int rate, double lowHz,
                          double highHz);

/// Root mean square over the span.
double rms(const std::vector<float> &samples, Span span);

/// The largest |sample|; 0 for none.
float peakOf(const std::vector<float> &samples);

} // namespace ruvo::testing
