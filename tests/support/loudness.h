#pragma once
// Loudness as EBU R128 measures it (libebur128): the integrated loudness of a whole recording
// or file and its true peak, for the tests that compare what the two modes sound like and what
// an export writes.

#include <vector>

namespace ruvo::testing {

struct Loudness {
    /// Integrated loudness, LUFS; -inf when nothing sounded above the gate.
    double integratedLufs = 0.0;
    /// Highest true peak (4 times oversampled) of any channel, dBTP.
    double truePeakDbtp = 0.0;
    /// Highest sample of any channel, dBFS.
    double samplePeakDbfs = 0.0;
};

/// Measures interleaved float samples of `channels` channels at `rate` Hz.
Loudness measureLoudness(const std::vector<float> &samples, int channels, int rate);

} // namespace ruvo::testing
