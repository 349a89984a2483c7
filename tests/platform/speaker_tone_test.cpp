// The speaker tone end to end on a real PulseAudio server with a null sink: what reaches the
// sink is recorded back from its monitor and measured (pitch, length, fades, gaps). Durations
// are measured on the recording; wall-clock times are only checked from below.

#include "platform/audio/audio_output.h"
#include "platform/audio/audio_tone_sink.h"
#include "platform/audio/tone_generator.h"
#include "platform/realtime/realtime_sound_services.h"
#include "support/process_run.h"
#include "support/pulse_server.h"
#include "support/signal_analysis.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>

namespace ruvo {
namespace {

using testing::MonitorRecording;
using testing::PulseServer;
using testing::Span;

constexpr int kRate = MonitorRecording::kRate;
// Kept as a floating-point value so that lengths are rounded only where they become sample counts.
constexpr double kSamplesPerMs = kRate / 1000.0;
/// Where a tone begins to count as sound: well inside its fade.
constexpr float kThreshold = ToneGenerator::kLevel / 30;
/// The power of a tone's fundamental: a square wave's is 4/pi times its peak.
constexpr double kFundamentalPower = (4 / std::numbers::pi * ToneGenerator::kLevel) *
                                     (4 / std::numbers::pi * ToneGenerator::kLevel) / 4;
const std::size_t kBridge = kRate / 100; // a gap under 10 ms is inside one sound

double ms(std::size_t samples) {
    return static_cast<double>(samples) / kSamplesPerMs;
}

/// ruvo-cli with `args` in the environment `env`.
testing::ProcessRun runCli(const QStringList &args, const QProcessEnvironment &env) {
    return testing::runCli(args, testing::inEnvironment(env, 60000));
}

/// The fades: the first and last millisecond of a sound are well below its steady level.
void expectNoClicks(const std::vector<float> &samples, Span sound) {
    const auto oneMs = static_cast<std::size_t>(kSamplesPerMs);
    // The steady level is taken 20 ms in from both ends to keep the fades out of it, so the sound
    // must last longer than 40 ms. A tone that started at full level would give a ratio near 1 in
    // its first millisecond, well over the 0.5 allowed.
    const double steady = testing::rms(samples, {sound.begin + 20 * oneMs, sound.end - 20 * oneMs});
    EXPECT_LT(testing::rms(samples, {sound.begin, sound.begin + oneMs}), 0.5 * steady)
        << "the tone starts with a click";
    EXPECT_LT(testing::rms(samples, {sound.end - oneMs, sound.end}), 0.5 * steady)
        << "the tone ends with a click";
}

// Cuts 20 ms from each end so that a pitch is measured on the steady part: 500 ms leave 460, 125
// ms leave 85. A span of 40 ms or less has no middle, and its end would no longer lie after its
// beginning.
Span middleOf(Span sound) {
    const auto margin = static_cast<std::size_t>(20 * kSamplesPerMs);
    return {sound.begin + margin, sound.end - margin};
}

// Gives each test a private server of its own, since the fixture is built anew for every test.
class SpeakerTone : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can take a
        // started server for granted.
        if (!m_server.started())
            GTEST_FAIL() << "the private PulseAudio server did not start";
    }
    PulseServer m_server;
};

TEST_F(SpeakerTone, NoteCommandSoundsTheCalculatorsToneAtTheSink) {
    MonitorRecording recording(m_server);
    // The recorder has to be running before the tone is asked for, or the start of the tone would
    // be lost and its length measured short.
    ASSERT_TRUE(recording.waitUntilRecording());
    const testing::ProcessRun run =
        runCli({QStringLiteral("note"), QStringLiteral("1A3"), QStringLiteral("--play")},
               m_server.clientEnvironment());
    const std::vector<float> samples = recording.stop();

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The columns are the note code, the frequency, and the note number in decimal and in
    // hexadecimal: 69 is 4 * 16 + 5, hence 45.
    EXPECT_EQ(run.out, "1A3\t440\t69\t45\n");
    EXPECT_EQ(run.err, "");
    EXPECT_GE(run.elapsedMs, 500) << "the call returns when the tone has sounded";

    const auto sounds = testing::soundSpans(samples, kThreshold, kBridge);
    ASSERT_EQ(sounds.size(), 1u) << "one tone, in one piece: " << testing::spansText(sounds, kRate);
    EXPECT_NEAR(ms(sounds[0].length()), 500.0, 40.0);
    // The nearest semitones to 440 Hz are about 25 Hz away, so a tolerance of 3 Hz tells the right
    // note from its neighbours.
    EXPECT_NEAR(testing::strongestFrequency(samples, middleOf(sounds[0]), kRate, 100, 4000), 440.0,
                3.0);
    expectNoClicks(samples, sounds[0]);
}

TEST_F(SpeakerTone, ShortNotesKeepTheirLengthFactor) {
    // 4F#2: 184.997 Hz shown, 185 Hz for 125 ms.
    MonitorRecording recording(m_server);
    ASSERT_TRUE(recording.waitUntilRecording());
    const testing::ProcessRun run =
        runCli({QStringLiteral("note"), QStringLiteral("4F#2"), QStringLiteral("--play"),
                QStringLiteral("--audio"), QStringLiteral("pulse")},
               m_server.clientEnvironment());
    const std::vector<float> samples = recording.stop();
    EXPECT_EQ(run.exitCode, 0);
    const auto sounds = testing::soundSpans(samples, kThreshold, kBridge);
    ASSERT_EQ(sounds.size(), 1u) << "one tone, in one piece: " << testing::spansText(sounds, kRate);
    EXPECT_NEAR(ms(sounds[0].length()), 125.0, 40.0);
    EXPECT_NEAR(testing::strongestFrequency(samples, middleOf(sounds[0]), kRate, 100, 4000), 185.0,
                3.0);
}

TEST_F(SpeakerTone, TonesFollowEachOtherAndUnsoundableOnesAreSilenceOfTheirLength) {
    m_server.useInThisProcess();
    MonitorRecording recording(m_server);
    ASSERT_TRUE(recording.waitUntilRecording());
    AudioOutput output(QStringLiteral("pulse"));
    AudioToneSink speaker(output);
    RealtimeSoundServices services(&speaker);
    ASSERT_TRUE(output.ensureOpen());
    ASSERT_EQ(output.sampleRate(), 48000);

    struct Step {
        int hz;
        int ms;
    };
    const std::vector<Step> steps{{440, 200}, {660, 150}, {20, 300}, {30000, 150}, {880, 200}};
    // nothing of the steps can be recorded before they are asked for
    const std::size_t asked = recording.samplesWritten();
    // No call returns before the sound it ends: the melody's time so far. (A silence after a
    // tone keeps the tones' timeline, so it makes up for a call before it that returned late.)
    QElapsedTimer wall;
    wall.start();
    int totalMs = 0;
    for (const Step &step : steps) {
        services.tone(step.hz, step.ms);
        totalMs += step.ms;
        EXPECT_GE(wall.elapsed(), totalMs) << step.hz << " Hz returned early";
    }
    // The server may have grown its buffer on a busy machine: the last tone can still be on
    // its way to the sink. The recording goes on until it reaches 50 ms past where the steps
    // end, counted from the first sound (looked for once the file is long enough to hold
    // them, so that the wait takes little from the sound's thread).
    const auto pastTheSteps = static_cast<std::size_t>((totalMs + 50) * kSamplesPerMs);
    testing::waitFor(
        [&] {
            if (recording.samplesWritten() < asked + pastTheSteps)
                return false;
            const std::vector<float> sofar = recording.samplesSoFar();
            const auto sounds = testing::soundSpans(sofar, kThreshold, kBridge);
            return !sounds.empty() && sofar.size() >= sounds.front().begin + pastTheSteps;
        },
        std::chrono::seconds(10));
    const std::vector<float> samples = recording.stop();

    // 440 and 660 abut: the second is asked for as the first returns, and starts at its last
    // sample (the fades meet, heard as one sound); then 450 ms of silence (20 Hz is below the
    // speaker's range, 30 kHz above the Nyquist limit); then 880.
    const auto sounds = testing::soundSpans(samples, kThreshold, kBridge);
    ASSERT_EQ(sounds.size(), 2u) << testing::spansText(sounds, kRate);
    const auto ms200 = static_cast<std::size_t>(200 * kSamplesPerMs);
    const Span first{sounds[0].begin, sounds[0].begin + ms200};
    const Span second{first.end, sounds[0].end};
    const Span third = sounds[1];
    EXPECT_NEAR(ms(sounds[0].length()), 350.0, 10.0) << "200 and 150 ms back to back";
    const struct {
        Span span;
        double hz;
        double ms;
    } expected[] = {{first, 440.0, 200.0}, {second, 660.0, 150.0}, {third, 880.0, 200.0}};
    for (const auto &tone : expected) {
        SCOPED_TRACE(tone.hz);
        EXPECT_NEAR(ms(tone.span.length()), tone.ms, 40.0);
        EXPECT_NEAR(testing::strongestFrequency(samples, middleOf(tone.span), kRate, 100, 4000),
                    tone.hz, 3.0);
    }
    expectNoClicks(samples, sounds[0]);
    expectNoClicks(samples, sounds[1]);
    EXPECT_NEAR(ms(sounds[1].begin - sounds[0].end), 450.0, 50.0)
        << "the unsoundable tones are silence of their durations";
}

/// A steady sine, as a second source beside the tone.
class SineSource final : public AudioSource {
public:
    explicit SineSource(double hz) : m_hz(hz) {}
    // Adds to the block and does not assign, since the other sources of the stream share the same
    // buffer and would be wiped out. The frames are interleaved, with left and right given the
    // same value.
    void render(const AudioBlock &block) override {
        for (int i = 0; i < block.frames; ++i) {
            const auto v = static_cast<float>(0.2 * std::sin(m_phase));
            block.out[2 * i] += v;
            block.out[2 * i + 1] += v;
            // The phase carries over from one block to the next. Starting from 0 in each block
            // would make the wave jump at the block borders and spread its power away from the one
            // frequency the test measures.
            m_phase += 2.0 * std::numbers::pi * m_hz / block.sampleRate;
        }
    }

private:
    double m_hz;
    double m_phase = 0.0;
};

TEST_F(SpeakerTone, TheStreamMixesItsSourcesAndDropsARemovedOneWhileRunning) {
    m_server.useInThisProcess();
    MonitorRecording recording(m_server);
    ASSERT_TRUE(recording.waitUntilRecording());
    AudioOutput output(QStringLiteral("pulse"));
    AudioToneSink speaker(output);
    RealtimeSoundServices services(&speaker);
    auto sine = std::make_shared<SineSource>(1500.0);
    ASSERT_TRUE(output.ensureOpen());
    // The source joins a stream that is already open, and is later taken out of it without closing
    // it.
    output.addSource(sine);
    services.tone(440, 300); // both sound together
    std::weak_ptr<SineSource> watch = sine;
    output.removeSource(sine);
    sine.reset();
    // The pause is far longer than the 10 ms of kBridge, so the tone that follows is a span of its
    // own and is not joined to the first.
    services.sleep(100);
    services.tone(440, 300); // the tone alone
    output.addSource(nullptr);
    const std::vector<float> samples = recording.stop();

    const auto sounds = testing::soundSpans(samples, kThreshold, kBridge);
    // Only the first and the last span are used, so an extra one between them does no harm.
    ASSERT_GE(sounds.size(), 2u) << testing::spansText(sounds, kRate);
    // The window is counted from the start of the span and not taken from its end, since the sine
    // may sound on after the tone until it is removed.
    const Span together =
        middleOf({sounds.front().begin,
                  sounds.front().begin + static_cast<std::size_t>(300 * kSamplesPerMs)});
    const Span alone = middleOf(sounds.back());
    // The frequency of the sine is chosen clear of the tone: a square wave of 440 Hz has its
    // overtones at odd multiples, 1320 and 2200 Hz, so 1500 Hz picks up the sine and hardly any of
    // the tone.
    const double sineTogether = testing::goertzelPower(samples, together, 1500, kRate);
    const double sineAlone = testing::goertzelPower(samples, alone, 1500, kRate);
    // A sine of amplitude 0.2 measures as its square over 4, which is 0.01; the tolerance accepts
    // 0.007 to 0.013. After removal, less than a thousandth of that may be left.
    EXPECT_NEAR(sineTogether, 0.2 * 0.2 / 4, 0.003) << "the sine sounds beside the tone";
    EXPECT_LT(sineAlone, 1e-5) << "the removed source no longer sounds";
    EXPECT_GT(testing::goertzelPower(samples, together, 440, kRate), 0.5 * kFundamentalPower);
    EXPECT_GT(testing::goertzelPower(samples, alone, 440, kRate), 0.5 * kFundamentalPower);
}

TEST(SpeakerToneServerGone, TonesAfterTheServerEndedAreSilenceOfTheirDuration) {
    // Held by pointer so that the test can end the server while the output that uses it is still
    // alive.
    auto server = std::make_unique<PulseServer>();
    ASSERT_TRUE(server->started());
    server->useInThisProcess();
    AudioOutput output(QStringLiteral("pulse"));
    AudioToneSink speaker(output);
    RealtimeSoundServices services(&speaker);
    ASSERT_TRUE(output.ensureOpen());
    // One tone goes through while the server is there, so the loss strikes a stream that has
    // already been in use and not one that never opened.
    services.tone(440, 100);
    server.reset(); // the sound server goes away during the run
    // Several tones follow because each must keep its time, not only the one that first meets the
    // loss. The 0 checks that no duration is still accepted in that state.
    for (int ms : {200, 125, 0, 60}) {
        QElapsedTimer wall;
        wall.start();
        services.tone(440, ms);
        EXPECT_GE(wall.elapsed(), ms);
    }
}

TEST(SpeakerToneWithoutServer, NoteCommandIsSilentButTakesItsTime) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QProcessEnvironment env = testing::environmentWithoutServers(scratch.path());
    // Every choice of API must give the same output and exit code, whether it names a missing
    // server or no device at all. Each round lasts at least the 500 ms of the note, so the loop
    // takes 2.5 seconds or more.
    for (const QString &api :
         {QStringLiteral("auto"), QStringLiteral("pulse"), QStringLiteral("jack"),
          QStringLiteral("alsa"), QStringLiteral("null")}) {
        SCOPED_TRACE(api.toStdString());
        const testing::ProcessRun run =
            runCli({QStringLiteral("note"), QStringLiteral("1A3"), QStringLiteral("--play"),
                    QStringLiteral("--audio"), api},
                   env);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "1A3\t440\t69\t45\n");
        EXPECT_EQ(run.err, "") << "a silent machine is nothing to complain about";
        EXPECT_GE(run.elapsedMs, 500);
    }
}

TEST(SpeakerToneWithoutServer, InProcessToneIsSilenceOfItsDuration) {
    QTemporaryDir scratch;
    const QProcessEnvironment env = testing::environmentWithoutServers(scratch.path());
    // The output runs inside the test process here, so the variables that lead away from any
    // server must be set in this process; the other tests pass them to a child.
    qputenv("PULSE_SERVER", env.value(QStringLiteral("PULSE_SERVER")).toUtf8());
    qputenv("JACK_DEFAULT_SERVER", env.value(QStringLiteral("JACK_DEFAULT_SERVER")).toUtf8());
    AudioOutput output(QStringLiteral("pulse"));
    EXPECT_FALSE(output.ensureOpen());
    // A sample rate is reported even though no stream could be opened, so callers can rely on it
    // without checking first.
    EXPECT_EQ(output.sampleRate(), 48000);
    AudioToneSink speaker(output);
    RealtimeSoundServices services(&speaker);
    QElapsedTimer wall;
    wall.start();
    services.tone(440, 200);
    EXPECT_GE(wall.elapsed(), 200);
}

TEST(AudioOutput, KnowsTheApisInOrderWithNullLast) {
    const QStringList ids = AudioOutput::apiIds();
    // The list holds only real choices in their order; "auto" is an extra word that the command
    // line accepts in front of them.
    EXPECT_EQ(ids, (QStringList{"pulse", "jack", "alsa", "null"}));
    AudioOutput silent(QStringLiteral("null"));
    EXPECT_FALSE(silent.ensureOpen());
    // Asked twice to show that a failed opening leaves the output in a state where it can be asked
    // again with the same answer.
    EXPECT_FALSE(silent.ensureOpen());
}

TEST(NoteCommand, RejectsAnUnknownAudioApiAndMidiWithoutPlay) {
    QTemporaryDir scratch;
    const QProcessEnvironment env = testing::environmentWithoutServers(scratch.path());
    testing::ProcessRun run =
        runCli({QStringLiteral("note"), QStringLiteral("1A3"), QStringLiteral("--play"),
                QStringLiteral("--audio"), QStringLiteral("oss")},
               env);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // The message has to list the accepted names, so adding an API means changing this text as
    // well.
    EXPECT_TRUE(run.err.contains("auto, pulse, jack, alsa, null")) << run.err.toStdString();
    // The note itself is valid here, so the refusal comes from --midi standing without --play.
    run = runCli({QStringLiteral("note"), QStringLiteral("1A3"), QStringLiteral("--midi")}, env);
    EXPECT_EQ(run.exitCode, 2);
    run = runCli({QStringLiteral("note"), QStringLiteral("XYZ"), QStringLiteral("--play")}, env);
    EXPECT_EQ(run.exitCode, 2);
}

TEST(NoteCommand, TracesTheToneOnTheVirtualClock) {
    QTemporaryDir scratch;
    const QProcessEnvironment env = testing::environmentWithoutServers(scratch.path());
    struct Case {
        QString code;
        QByteArray out;
    };
    // The first line shows the exact frequency, the trace line the whole number of hertz that is
    // played: 261.626 becomes 262 and 15804.266 becomes 15804. Durations follow the leading digit,
    // 500 / 2 = 250 for 2C3. The virtual clock starts at 0, which is the stamp on each tone, and a
    // pause writes no trace line.
    const std::vector<Case> cases{
        {"1A3", "1A3\t440\t69\t45\n0 tone 440 500\n"},
        {"4F#2", "4F#2\t184.997\t54\t36\n0 tone 185 125\n"},
        {"2C3", "2C3\t261.626\t60\t3C\n0 tone 262 250\n"},
        {"1B8", "1B8\t15804.266\t131\t83\n0 tone 15804 500\n"},
        {"2P", "2P\tpause\n"},
    };
    for (const Case &c : cases) {
        const testing::ProcessRun run =
            runCli({QStringLiteral("note"), c.code, QStringLiteral("--play"),
                    QStringLiteral("--trace"), QStringLiteral("--virtual-clock")},
                   env);
        EXPECT_EQ(run.exitCode, 0) << c.code.toStdString();
        // The whole output is compared, so any additional trace line, such as a sleep, would fail
        // the case.
        EXPECT_EQ(run.out, c.out) << c.code.toStdString();
    }
}

} // namespace
} // namespace ruvo
