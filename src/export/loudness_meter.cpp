#include "export/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ruvo {

namespace {

constexpr unsigned kChannels = 2;
/// What the rounding to 16 bits and a reader's own oversampling may add to the true peak.
constexpr double kTruePeakMarginDb = 0.1;

} // namespace

// Owns the library's state, so that the header needs no libebur128 types; the meter's unique_ptr
// frees it through this destructor.
struct LoudnessMeter::State {
    ebur128_state *ebur = nullptr;
    ~State() {
        if (ebur)
            ebur128_destroy(&ebur);
    }
};

LoudnessMeter::LoudnessMeter(int sampleRate, Measures measures)
    : m_state(std::make_unique<State>()) {
    const int mode = measures == Measures::LoudnessOnly ? EBUR128_MODE_I
                                                        : EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK;
    m_state->ebur = ebur128_init(kChannels, static_cast<unsigned long>(sampleRate), mode);
}

// Defined here because unique_ptr needs the complete State to delete it.
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float *samples, long frames) {
    // `frames` counts pairs of floats. A negative count would turn into a huge size_t in the cast,
    // so it must not get past this test.
    if (m_state->ebur && frames > 0)
        ebur128_add_frames_float(m_state->ebur, samples, static_cast<std::size_t>(frames));
}

double LoudnessMeter::integratedLufs() const {
    double lufs = -HUGE_VAL;
    if (m_state->ebur && ebur128_loudness_global(m_state->ebur, &lufs) != EBUR128_SUCCESS)
        lufs = -HUGE_VAL;
    return lufs;
}

double LoudnessMeter::truePeakDbtp() const {
    double peak = 0.0;
    // In a LoudnessOnly meter the true peak query fails, `peak` stays 0 and the result is -inf.
    for (unsigned channel = 0; m_state->ebur && channel < kChannels; ++channel) {
        double value = 0.0;
        if (ebur128_true_peak(m_state->ebur, channel, &value) == EBUR128_SUCCESS)
            peak = std::max(peak, value);
    }
    return peakDb(peak);
}

struct PartPeakMeter::State {
    ebur128_state *ebur = nullptr;
    ~State() {
        if (ebur)
            ebur128_destroy(&ebur);
    }
};

PartPeakMeter::PartPeakMeter(int sampleRate)
    : m_state(std::make_unique<State>()), m_lift(filterGain(sampleRate) * (1.0 + 1e-6)) {
    m_state->ebur =
        ebur128_init(kChannels, static_cast<unsigned long>(sampleRate), EBUR128_MODE_TRUE_PEAK);
}

PartPeakMeter::~PartPeakMeter() = default;

double PartPeakMeter::filterGain(int sampleRate) {
    if (sampleRate >= 96000)
        return 0.0;
    // libebur128's interpolator: a sinc of 49 taps in a Hann window, tap j in phase j % 4
    constexpr int kTaps = 49, kFactor = 4;
    std::array<double, kFactor> sums{};
    for (int j = 0; j < kTaps; ++j) {
        const double m = j - (kTaps - 1) / 2.0;
        double c = 1.0;
        if (std::fabs(m) > 1e-6)
            c = std::sin(m * M_PI / kFactor) / (m * M_PI / kFactor);
        c *= 0.5 * (1.0 - std::cos(2.0 * M_PI * j / (kTaps - 1)));
        sums[static_cast<std::size_t>(j % kFactor)] += std::fabs(c);
    }
    return *std::max_element(sums.begin(), sums.end());
}

namespace {

/// The highest magnitude of `frames` stereo frames.
double highestOf(const float *samples, long frames) {
    float highest = 0.0f;
    for (long i = 0; i < frames * 2; ++i)
        highest = std::max(highest, std::fabs(samples[i]));
    return highest;
}

/// The peak of the frames the last call added.
double lastPeak(ebur128_state *ebur) {
    double peak = 0.0;
    for (unsigned channel = 0; channel < kChannels; ++channel) {
        double value = 0.0;
        if (ebur128_prev_true_peak(ebur, channel, &value) == EBUR128_SUCCESS)
            peak = std::max(peak, value);
    }
    return peak;
}

/// Frames measured, or passed over, at a time.
constexpr long kStretchFrames = 256;

} // namespace

double PartPeakMeter::peakOf(const float *samples, long preRollFrames, long frames, double floor) {
    ebur128_state *ebur = m_state->ebur;
    if (!ebur || frames <= 0)
        return 0.0;
    const float *part = samples + preRollFrames * kChannels;
    double peak = 0.0;
    bool filled = false; // the filter holds the frames before `at`
    for (long at = 0; at < frames; at += kStretchFrames) {
        const long n = std::min(kStretchFrames, frames - at);
        // what the filter computes while it takes these frames depends on the ones it still
        // holds; before the render's start there was silence
        const long held = std::min(kTruePeakFilterFrames, preRollFrames + at);
        if (m_lift > 0.0 && highestOf(part + (at - held) * kChannels, held + n) * m_lift <= floor) {
            filled = false;
            continue;
        }
        if (!filled) {
            // the frames before, which only fill the filter; silence before the render's
            // start, as what this meter measured before is forgotten
            static const std::vector<float> silence(2 * kTruePeakFilterFrames, 0.0f);
            const long before = std::min(kTruePeakFilterFrames, preRollFrames + at);
            if (before < kTruePeakFilterFrames)
                ebur128_add_frames_float(ebur, silence.data(),
                                         static_cast<std::size_t>(kTruePeakFilterFrames - before));
            if (before > 0)
                ebur128_add_frames_float(ebur, part + (at - before) * kChannels,
                                         static_cast<std::size_t>(before));
        }
        if (ebur128_add_frames_float(ebur, part + at * kChannels, static_cast<std::size_t>(n)) !=
            EBUR128_SUCCESS)
            return peak;
        peak = std::max(peak, lastPeak(ebur));
        floor = std::max(floor, peak);
        filled = true;
    }
    return peak;
}

double peakDb(double peak) {
    return peak > 0.0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
}

double exportGain(double lufs, double truePeakDbtp) {
    // Silence arrives as -inf, which would make both distances below infinite and the factor with
    // them.
    if (!std::isfinite(lufs) || !std::isfinite(truePeakDbtp))
        return 1.0;
    const double toTarget = kExportLufs - lufs;
    const double toCeiling = kExportTruePeakDbtp - kTruePeakMarginDb - truePeakDbtp;
    // The smaller change in dB wins. At -20 LUFS and -3 dBTP, the target asks for +4 dB but the
    // ceiling leaves -1 - 0.1 + 3 = 1.9 dB, a factor of about 1.24.
    return std::pow(10.0, std::min(toTarget, toCeiling) / 20.0);
}

} // namespace ruvo
