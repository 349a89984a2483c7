/*
 * Feeds a whole recording to libebur128 in one go, then reads back its integrated loudness and the
 * highest peaks over the channels, turned into decibels.
 */
#include "support/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ruvo::testing {

namespace {

struct StateDeleter {
    void operator()(ebur128_state *state) const { ebur128_destroy(&state); }
};

// Full scale, 1.0, gives 0 dB and 0.5 about -6 dB; silence, 0.0, gives minus infinity.
double decibels(double amplitude) {
    return 20.0 * std::log10(amplitude);
}

} // namespace

Loudness measureLoudness(const std::vector<float> &samples, int channels, int rate) {
    Loudness result;
    std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                     EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK));
    if (!state || channels <= 0)
        return {};
    // The library counts frames, one sample per channel: 96000 stereo samples are 48000 frames.
    // The check above keeps the divisor from being zero.
    ebur128_add_frames_float(state.get(), samples.data(), samples.size() / channels);
    ebur128_loudness_global(state.get(), &result.integratedLufs);
    double truePeak = 0.0, samplePeak = 0.0;
    for (int c = 0; c < channels; ++c) {
        double value = 0.0;
        ebur128_true_peak(state.get(), static_cast<unsigned>(c), &value);
        truePeak = std::max(truePeak, value);
        ebur128_sample_peak(state.get(), static_cast<unsigned>(c), &value);
        samplePeak = std::max(samplePeak, value);
    }
    result.truePeakDbtp = decibels(truePeak);
    result.samplePeakDbfs = decibels(samplePeak);
    return result;
}

} // namespace ruvo::testing
