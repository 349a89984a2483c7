#pragma once
// The fundamental frequency of a stretch of a mono recording by YIN (de Cheveigné and
// Kawahara's difference function, cumulative-mean normalised, its first dip below a threshold,
// refined by a parabola): a reading of the sound independent of how it was made.

#include "support/signal_analysis.h"

#include <optional>
#include <vector>

namespace ruvo::testing {

/// The fundamental of `samples` over `span`, between `lowHz` and `highHz`; nullopt when no
/// period's dip falls below YIN's threshold (0.15): the stretch is not periodic.
std::optional<double> yinFundamental(const std::vector<float> &samples, Span span, int rate,
                                     double lowHz, double highHz);

/// How far `hz` lies from `reference`, in cents.
double centsBetween(double hz, double reference);

} // namespace ruvo::testing
