/*
 * Records one command-line run from the monitor of a sound server that lives only for this call.
 */
#include "cli_recording.h"

#include "support/process_run.h"
#include "support/pulse_server.h"

#include <gtest/gtest.h>

namespace ruvo::testing {

std::vector<float> recordCliRun(const QStringList &args, int channels) {
    PulseServer server;
    if (!server.started())
        return {};
    // Recording must be under way before the run, or its first sounds would be lost.
    MonitorRecording recording(server, channels);
    if (!recording.waitUntilRecording())
        return {};
    const ProcessRun run = runCli(args, inEnvironment(server.clientEnvironment()));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return recording.stop();
}

} // namespace ruvo::testing
