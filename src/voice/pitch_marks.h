#pragma once
// Where the periods of a voiced sound lie: its period from the autocorrelation of the samples,
// and one mark a period at the peak of each, the points that TD-PSOLA cuts its grains around.

#include <vector>

namespace ruvo {

/// The period of the voiced sound in `samples[begin, end)`, in samples, between `minPeriod`
/// and `maxPeriod`: the lag of the highest normalised autocorrelation; 0 when the samples hold
/// no period as long as twice the lag.
double voicedPeriod(const std::vector<float> &samples, int begin, int end, int minPeriod,
                    int maxPeriod);

/// One mark a period in `samples[begin, end)`: the first at the largest peak of the first
/// period, every next one at the largest peak within a quarter period of one period on.
std::vector<int> pitchMarks(const std::vector<float> &samples, int begin, int end, double period);

} // namespace ruvo
