#pragma once
// The loudness of a render as EBU R128 measures it (through libebur128): its integrated
// loudness and its true peak, from which a WAV export takes the gain it is written with.

#include <memory>

namespace ruvo {

class LoudnessMeter {
public:
    /// Measures interleaved stereo at `sampleRate` Hz.
    explicit LoudnessMeter(int sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    /// Adds `frames` stereo frames from `samples`.
    void add(const float *samples, long frames);
    /// Integrated loudness so far, LUFS; -inf when nothing sounded above the gate.
    double integratedLufs() const;
    /// Highest true peak of either channel so far, dBTP; -inf for silence.
    double truePeakDbtp() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/// Export loudness: the streaming level, and the ceiling no true peak passes.
inline constexpr double kExportLufs = -16.0;
inline constexpr double kExportTruePeakDbtp = -1.0;

/// The gain, as a factor, that brings a render of `lufs` to kExportLufs, lowered so that its
/// true peak `truePeakDbtp` stays below kExportTruePeakDbtp (with a little room for the 16-bit
/// rounding). A silent render keeps its level.
double exportGain(double lufs, double truePeakDbtp);

} // namespace ruvo
