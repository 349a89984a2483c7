/*
 * Reads raw float samples from a file and measures them with plain loops that keep no state
 * between calls. Spans carry the results along: soundSpans finds the loud stretches, and the
 * power, frequency and level functions then measure inside one of them. They index the samples
 * directly, so a span must lie within the vector it is used with.
 */
#include "support/signal_analysis.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace ruvo::testing {

std::vector<float> readRawFloat(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The division drops an incomplete sample at the end of the file: 10 bytes give 2 samples.
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

std::vector<Span> soundSpans(const std::vector<float> &samples, float threshold,
                             std::size_t bridge) {
    std::vector<Span> spans;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) < threshold)
            continue;
        // end is exclusive, so the difference counts the quiet samples in between. With bridge 3
        // and a span ending at 6, a loud sample at 8 extends it to 9 (gap 2), while one at 9 opens
        // a new span (gap 3).
        if (!spans.empty() && i - spans.back().end < bridge)
            spans.back().end = i + 1;
        else
            spans.push_back({i, i + 1});
    }
    return spans;
}

std::string spansText(const std::vector<Span> &spans, int rate) {
    std::string text;
    for (const Span &span : spans)
        text += std::to_string(span.begin * 1000 / rate) + "+" +
                std::to_string(span.length() * 1000 / rate) + " ms ";
    return text;
}

double goertzelPower(const std::vector<float> &samples, Span span, double hz, int rate) {
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    const double n = static_cast<double>(span.length());
    // Dividing by the squared length makes spans of different lengths comparable.
    return power / (n * n);
}

double strongestFrequency(const std::vector<float> &samples, Span span, int rate, double lowHz,
                          double highHz) {
    auto best = [&](double from, double to, double step) {
        double bestHz = from, bestPower = -1.0;
        for (double hz = from; hz <= to; hz += step) {
            const double power = goertzelPower(samples, span, hz, rate);
            if (power > bestPower) {
                bestPower = power;
                bestHz = hz;
            }
        }
        return bestHz;
    };
    const double coarse = best(lowHz, highHz, 1.0);
    // The second pass covers 1 Hz on either side of the coarse result, so the answer can lie
    // slightly outside lowHz and highHz.
    return best(coarse - 1.0, coarse + 1.0, 0.1);
}

double rms(const std::vector<float> &samples, Span span) {
    double sum = 0.0;
    for (std::size_t i = span.begin; i < span.end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return span.length() ? std::sqrt(sum / static_cast<double>(span.length())) : 0.0;
}

float peakOf(const std::vector<float> &samples) {
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

} // namespace ruvo::testing
