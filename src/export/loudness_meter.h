#pragma once
// The loudness of a render as EBU R128 measures it (through libebur128): its integrated
// loudness and its true peak, from which a WAV export takes the gain it is written with.

#include <memory>

namespace ruvo {

class LoudnessMeter {
public:
    /// What a meter measures: the true peak costs most (it oversamples four times).
    enum class Measures { LoudnessAndTruePeak, LoudnessOnly };

    /// Measures interleaved stereo at `sampleRate` Hz.
    explicit LoudnessMeter(int sampleRate, Measures measures = Measures::LoudnessAndTruePeak);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    /// Adds `frames` stereo frames from `samples`.
    void add(const float *samples, long frames);
    /// Integrated loudness so far, LUFS; -inf when nothing sounded above the gate.
    double integratedLufs() const;
    /// Highest true peak of either channel so far, dBTP; -inf for silence (and for a meter of
    /// the loudness only).
    double truePeakDbtp() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/// The true peak of parts of a render, each on its own: so the parts of a long render can be
/// measured at once, on several threads, each with a meter of its own.
class PartPeakMeter {
public:
    /// Measures interleaved stereo at `sampleRate` Hz.
    explicit PartPeakMeter(int sampleRate);
    ~PartPeakMeter();
    PartPeakMeter(const PartPeakMeter &) = delete;
    PartPeakMeter &operator=(const PartPeakMeter &) = delete;

    /// The highest true peak of either channel of `frames` stereo frames, as a factor (0 for
    /// silence): the value a LoudnessMeter finds for them within the render, as long as the
    /// `preRollFrames` frames before them in the render (kTruePeakPreRollFrames, or all there
    /// were) come first in `samples`; those only fill the oversampling filter. Where that peak
    /// is at most `floor` (the highest found so far) the result is only known to be at most
    /// `floor`: the stretches whose samples lie too low for the filter to lift them above it
    /// are passed over, which keeps the highest peak of a render exact at a fraction of the
    /// cost.
    double peakOf(const float *samples, long preRollFrames, long frames, double floor = 0.0);

    /// How far the oversampling filter can lift a signal above its highest sample at most: the
    /// largest sum of the magnitudes of the coefficients of one of its phases (libebur128's
    /// 49 taps, four phases, below 96 kHz); 0 where it is not known (the stretches are all
    /// measured then).
    static double filterGain(int sampleRate);

private:
    struct State;
    std::unique_ptr<State> m_state;
    /// A little above filterGain(): libebur128 rounds its sums to floats.
    double m_lift;
};

/// Frames the oversampling filter of the true peak remembers, with room to spare.
inline constexpr long kTruePeakPreRollFrames = 64;
/// Frames the oversampling filter of the true peak remembers: (49 taps + 3) / 4.
inline constexpr long kTruePeakFilterFrames = 13;

/// A peak factor in dB; -inf for 0.
double peakDb(double peak);

/// Export loudness: the streaming level, and the ceiling no true peak passes.
inline constexpr double kExportLufs = -16.0;
inline constexpr double kExportTruePeakDbtp = -1.0;

/// The gain, as a factor, that brings a render of `lufs` to kExportLufs, lowered so that its
/// true peak `truePeakDbtp` stays below kExportTruePeakDbtp (with a little room for the 16-bit
/// rounding). A silent render keeps its level.
double exportGain(double lufs, double truePeakDbtp);

} // namespace ruvo
