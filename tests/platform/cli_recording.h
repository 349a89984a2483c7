#pragma once
// A run of ruvo-cli on a private PulseAudio server of its own, as recorded from the server's
// monitor.

#include <QStringList>
#include <vector>

namespace ruvo::testing {

/// Runs ruvo-cli with `args` (which should name "--audio pulse") and returns what the sink
/// played, `channels` channels interleaved at MonitorRecording::kRate; empty when the server
/// or the recorder did not start. The run is expected to exit with 0.
std::vector<float> recordCliRun(const QStringList &args, int channels = 1);

} // namespace ruvo::testing
