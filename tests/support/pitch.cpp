/*
 * Finds a pitch by comparing a stretch of sound with itself at growing lags: the first lag that
 * matches well enough is the period, and the rate divided by it is the frequency.
 */
#include "support/pitch.h"

#include <algorithm>
#include <cmath>

namespace ruvo::testing {

std::optional<double> yinFundamental(const std::vector<float> &samples, Span span, int rate,
                                     double lowHz, double highHz) {
    constexpr double kThreshold = 0.15;
    const auto minLag = static_cast<std::size_t>(rate / highHz);
    const auto maxLag = static_cast<std::size_t>(rate / lowHz) + 1;
    if (span.length() < 2 * maxLag)
        return std::nullopt;
    // Holding back maxLag samples keeps samples[i + lag] inside the span and gives each lag the
    // same number of terms.
    const std::size_t window = span.length() - maxLag;
    std::vector<double> difference(maxLag + 1, 0.0);
    for (std::size_t lag = 1; lag <= maxLag; ++lag) {
        double sum = 0;
        for (std::size_t i = span.begin; i < span.begin + window; ++i) {
            const double d = samples[i] - samples[i + lag];
            sum += d * d;
        }
        difference[lag] = sum;
    }
    std::vector<double> normalised(maxLag + 1, 1.0);
    double running = 0;
    for (std::size_t lag = 1; lag <= maxLag; ++lag) {
        running += difference[lag];
        // Silence leaves the running sum at 0 and reads as 1.0, so it never passes for a period.
        normalised[lag] = running > 0 ? difference[lag] * static_cast<double>(lag) / running : 1.0;
    }
    for (std::size_t lag = std::max<std::size_t>(minLag, 2); lag < maxLag; ++lag) {
        if (normalised[lag] >= kThreshold)
            continue;
        while (lag + 1 < maxLag && normalised[lag + 1] < normalised[lag])
            ++lag;
        // Lag 100 with a = 0.10, b = 0.04, c = 0.06 gives bend 0.08 and shift 0.25: a period of
        // 100.25 samples.
        const double a = normalised[lag - 1];
        const double b = normalised[lag];
        const double c = normalised[lag + 1];
        const double bend = a - 2 * b + c;
        const double shift = bend != 0 ? 0.5 * (a - c) / bend : 0.0;
        return rate / (static_cast<double>(lag) + shift);
    }
    return std::nullopt;
}

double centsBetween(double hz, double reference) {
    return 1200.0 * std::log2(hz / reference);
}

} // namespace ruvo::testing
