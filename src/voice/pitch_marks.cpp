#include "voice/pitch_marks.h"

#include <algorithm>
#include <cmath>

namespace ruvo {

namespace {

/// The normalised autocorrelation of `samples[begin, end - lag)` with itself `lag` on.
double correlationAt(const std::vector<float> &samples, int begin, int end, int lag) {
    double product = 0;
    double first = 0;
    double second = 0;
    for (int i = begin; i + lag < end; ++i) {
        const double a = samples[static_cast<std::size_t>(i)];
        const double b = samples[static_cast<std::size_t>(i) + static_cast<std::size_t>(lag)];
        product += a * b;
        first += a * a;
        second += b * b;
    }
    return product / std::sqrt(first * second + 1e-12);
}

/// The index of the largest sample in `samples[from, to)`.
int peakIn(const std::vector<float> &samples, int from, int to) {
    int best = from;
    for (int i = from; i < to; ++i)
        if (samples[static_cast<std::size_t>(i)] > samples[static_cast<std::size_t>(best)])
            best = i;
    return best;
}

} // namespace

double voicedPeriod(const std::vector<float> &samples, int begin, int end, int minPeriod,
                    int maxPeriod) {
    maxPeriod = std::min(maxPeriod, (end - begin) / 2);
    double best = 0;
    int bestLag = 0;
    for (int lag = minPeriod; lag <= maxPeriod; ++lag) {
        const double r = correlationAt(samples, begin, end, lag);
        // a multiple of the period correlates almost as well: the first lag that comes close
        // to the best is the period, not its octave below
        if (r > best + 0.02) {
            best = r;
            bestLag = lag;
        }
    }
    if (best <= 0.3)
        return 0.0;
    // up to the top of the peak found, and between lags by a parabola through it
    while (bestLag < maxPeriod && correlationAt(samples, begin, end, bestLag + 1) > best)
        best = correlationAt(samples, begin, end, ++bestLag);
    const double before = correlationAt(samples, begin, end, bestLag - 1);
    const double after = correlationAt(samples, begin, end, bestLag + 1);
    const double bend = before - 2 * best + after;
    const double shift = bend < 0 ? std::clamp(0.5 * (before - after) / bend, -0.5, 0.5) : 0.0;
    return bestLag + shift;
}

std::vector<int> pitchMarks(const std::vector<float> &samples, int begin, int end, double period) {
    std::vector<int> marks;
    if (period < 2 || end - begin < static_cast<int>(period))
        return marks;
    const int first = peakIn(samples, begin, begin + static_cast<int>(period));
    marks.push_back(first);
    const int reach = std::max(1, static_cast<int>(period / 4));
    for (;;) {
        const int expected = static_cast<int>(std::lround(marks.back() + period));
        const int from = std::max(marks.back() + 1, expected - reach);
        const int to = std::min(end, expected + reach + 1);
        if (from >= to || expected >= end)
            break;
        marks.push_back(peakIn(samples, from, to));
    }
    return marks;
}

} // namespace ruvo
