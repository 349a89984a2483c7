/*
 * Measures stereo audio with libebur128 and works out the gain for an export. LoudnessMeter
 * accumulates over its add calls, while PartPeakMeter reuses one library state and reports the
 * last part alone. When the library state cannot be created, the meters report -inf or 0 as for
 * silence, and exportGain answers a reading of -inf with a factor of 1.
 */
#include "export/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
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

PartPeakMeter::PartPeakMeter(int sampleRate) : m_state(std::make_unique<State>()) {
    m_state->ebur =
        ebur128_init(kChannels, static_cast<unsigned long>(sampleRate), EBUR128_MODE_TRUE_PEAK);
}

PartPeakMeter::~PartPeakMeter() = default;

double PartPeakMeter::peakOf(const float *samples, long preRollFrames, long frames) {
    ebur128_state *ebur = m_state->ebur;
    if (!ebur || frames <= 0)
        return 0.0;
    // the filter remembers fewer frames than the pre-roll, so what this meter measured before
    // is forgotten; silence stands for what came before the render's start
    static const std::vector<float> silence(2 * kTruePeakPreRollFrames, 0.0f);
    // A part that starts 20 frames into the render gets 64 - 20 = 44 frames of silence, then its
    // 20 real ones.
    if (preRollFrames < kTruePeakPreRollFrames)
        ebur128_add_frames_float(ebur, silence.data(),
                                 static_cast<std::size_t>(kTruePeakPreRollFrames - preRollFrames));
    if (preRollFrames > 0)
        ebur128_add_frames_float(ebur, samples, static_cast<std::size_t>(preRollFrames));
    // The part goes in by a call of its own, after the pre-roll, because ebur128_prev_true_peak
    // covers just the latest call. Each frame is two floats, hence the offset.
    if (ebur128_add_frames_float(ebur, samples + preRollFrames * kChannels,
                                 static_cast<std::size_t>(frames)) != EBUR128_SUCCESS)
        return 0.0;
    // the peaks of the last call alone
    double peak = 0.0;
    for (unsigned channel = 0; channel < kChannels; ++channel) {
        double value = 0.0;
        if (ebur128_prev_true_peak(ebur, channel, &value) == EBUR128_SUCCESS)
            peak = std::max(peak, value);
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
