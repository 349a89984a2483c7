// Ctrl-C heard on a sink that rewinds: ruvo-cli sounding a note (or singing the poem) on a private
// PulseAudio server whose null sink keeps PulseAudio's default settings, as a desktop's sink does
// (it renders ahead and may hold a stream's samples for as long as it has rendered ahead). The
// monitor is recorded with the steady time of every sample, so the signal's time is marked in it:
// the recording must fall below -60 dBFS within 50 ms of the signal, and the program must end
// promptly, also when the sink holds its samples at the time of the signal.

#include "signal_test_util.h"
#include "support/pulse_server.h"
#include "support/timed_recording.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// -60 dBFS
constexpr float kSilence = 0.001f;
/// What is heard after the signal, at most.
constexpr double kHeardAfterMs = 50.0;
/// How soon after the signal the program has ended: its stop, the All Notes Off, the
/// synthesizer's and Qt's teardown; the run that waited on its sink took 1.4 to 1.9 s.
constexpr double kEndsWithinMs = 250.0;

std::int64_t steadyNs(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

double msBetween(std::int64_t fromNs, std::int64_t toNs) {
    return static_cast<double>(toNs - fromNs) / 1e6;
}

struct NoteCase {
    const char *name;
    QStringList args;
};

const NoteCase kNotes[] = {
    {"the speaker's note", {"note", "1A4", "--play", "--audio", "pulse"}},
    {"the synthesizer's note",
     {"note", "1A4", "--play", "--midi", "--midi-backends", "synth", "--device", "0", "--audio",
      "pulse"}},
    {"the sung poem",
     {"sing", "--defaults", "--voice", "low", "--audio", "pulse", testData("sample_poem.txt")}},
};

class HeardSignal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.started()) << "no PulseAudio server"; }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = m_server.clientEnvironment();
        env.remove(QStringLiteral("RUVO_MIDI"));
        return env;
    }

    /// Sends SIGINT to `cli` and waits for its end; the milliseconds from the signal to it.
    static double endAfterSignal(Program &cli, Clock::time_point &signalled) {
        signalled = Clock::now();
        cli.send(SIGINT);
        EXPECT_TRUE(cli.waitForEnd(10s)) << "the run went on after the signal";
        return std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
    }

    PulseServer m_server{PulseServer::Sink::Default};
};

TEST_F(HeardSignal, CtrlCIntoANoteSilencesItWithin50MsOnASinkThatRewinds) {
    for (const NoteCase &c : kNotes) {
        SCOPED_TRACE(c.name);
        TimedMonitorRecording recording(m_server);
        ASSERT_TRUE(recording.waitUntilRecording()) << "the monitor could not be recorded";
        Program cli(environment());
        ASSERT_TRUE(cli.start(cliPath(), c.args));
        ASSERT_TRUE(waitFor([&] { return recording.heardAbove(kSilence); }, 20s))
            << "the note was not heard: " << cli.err().toStdString();
        ASSERT_TRUE(cli.running()) << "ended before the signal";
        Clock::time_point signalled;
        const double endedMs = endAfterSignal(cli, signalled);
        // listen on past the end for anything the sink still holds
        const std::int64_t ended = steadyNs(Clock::now());
        EXPECT_TRUE(waitFor([&] { return recording.recordedUntilNs() > ended + 300'000'000; }))
            << "the recording stopped";
        const std::vector<float> samples = recording.stop();
        std::size_t last = 0;
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (std::fabs(samples[i]) > kSilence)
                last = i;
        const double heardMs = msBetween(steadyNs(signalled), recording.timeOfSample(last + 1));
        std::printf("%s: heard until %.1f ms after Ctrl-C; the run ended %.1f ms after it\n",
                    c.name, heardMs, endedMs);
        EXPECT_LT(heardMs, kHeardAfterMs) << "sound went on after the signal";
        EXPECT_LT(endedMs, kEndsWithinMs) << "the run ended late";
        EXPECT_EQ(cli.shellStatus(), 128 + SIGINT) << cli.err().toStdString();
    }
}

// Once the last client that asked for a short latency has gone, the null sink renders two
// seconds ahead, and a stream that joins it is not played, and its samples are not taken,
// until the sink's clock has caught up: the run's stream is held when the signal comes.
TEST_F(HeardSignal, CtrlCEndsARunWhoseSinkHoldsItsSamples) {
    for (const NoteCase &c : kNotes) {
        SCOPED_TRACE(c.name);
        {
            TimedMonitorRecording shortLatencyClient(m_server);
            ASSERT_TRUE(shortLatencyClient.waitUntilRecording());
        }
        Program cli(environment());
        ASSERT_TRUE(cli.start(cliPath(), c.args));
        m_server.useInThisProcess();
        ASSERT_TRUE(waitFor(pulseStreamPlaying, 20s))
            << "the run's stream did not appear: " << cli.err().toStdString();
        ASSERT_TRUE(cli.running()) << "ended before the signal";
        Clock::time_point signalled;
        const double endedMs = endAfterSignal(cli, signalled);
        std::printf("%s, held by its sink: the run ended %.1f ms after Ctrl-C\n", c.name, endedMs);
        EXPECT_LT(endedMs, kEndsWithinMs) << "the run waited on its sink";
        EXPECT_EQ(cli.shellStatus(), 128 + SIGINT) << cli.err().toStdString();
    }
}

} // namespace
} // namespace ruvo::testing
