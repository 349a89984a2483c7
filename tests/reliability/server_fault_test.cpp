// Sound and MIDI servers that go away while ruvo-cli plays: a private PulseAudio server killed
// during a tone and during a synthesizer note, a private JACK server killed during an
// auto-composition, the receiving port gone during a melody run. The command must not crash
// or hang: it ends, or goes on silently and ends when its music would have. CTest runs each
// test under scripts/with-pulseaudio or scripts/with-jack, with a server of its own.

#include "reliability_util.h"
#include "support/pulse_server.h"
#include "support/server_scripts.h"

#include <QThread>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

using namespace std::chrono_literals;

/// Two lines of the sample poem: a melody of about six seconds.
const QByteArray kShortPoem = "Как ны'не сбира'ется ве'щий Оле'г\n"
                              "Отмсти'ть нера'зумным хоза'рам,\n";

// ---- PulseAudio ------------------------------------------------------------------------

/// The private server of scripts/with-pulseaudio, found by its log file.
qint64 pulseServerPid() {
    const QString dir = qEnvironmentVariable("RUVO_PULSE_DIR");
    return dir.isEmpty() ? 0 : processWithArgument(dir + QStringLiteral("/server.log"));
}

/// Starts ruvo-cli with `args` (and `input`), kills the server `afterStreamMs` after its
/// stream appears, and expects the command to end by itself within `endsWithin`.
void killPulseDuring(const QStringList &args, const QByteArray &input, int afterStreamMs,
                     std::chrono::milliseconds endsWithin) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    ASSERT_TRUE(runByWithPulseAudio()) << kNeedsWithPulseAudio;
    const qint64 server = pulseServerPid();
    ASSERT_GT(server, 0) << "the server of scripts/with-pulseaudio was not found";
    Child cli;
    cli.process().setStandardOutputFile(QProcess::nullDevice());
    ASSERT_TRUE(cli.start(cliPath(), args));
    cli.feed(input);
    ASSERT_TRUE(waitFor(pulseStreamPlaying, 20s)) << "the command's stream never appeared";
    QThread::msleep(afterStreamMs);
    if (cli.process().state() != QProcess::Running)
        GTEST_SKIP() << "the sound ended before the server could be killed (a busy machine)";
    ASSERT_TRUE(killOutright(server));
    ASSERT_TRUE(cli.waitForEnd(endsWithin)) << "hangs after the server went away";
    EXPECT_FALSE(cli.crashed());
    EXPECT_EQ(cli.exitCode(), 0) << cli.err().toStdString();
}

// Each case kills its server, so each gets one of its own.
TEST(ServerFaultsOnPulse, ToneOfTheNoteCalculator) {
    // a whole note sounds 500 ms; the server goes as soon as its stream appeared
    killPulseDuring({"note", "1A4", "--play"}, {}, 0, 5s);
}

TEST(ServerFaultsOnPulse, ToneOfAMelodyRun) {
    killPulseDuring({"play", "--defaults", "--beep", "-"}, kShortPoem, 1500, 30s);
}

TEST(ServerFaultsOnPulse, SynthesizerNoteOfTheNoteCalculator) {
    killPulseDuring({"note", "1A4", "--play", "--midi"}, {}, 0, 10s);
}

TEST(ServerFaultsOnPulse, SynthesizerMelodyRun) {
    killPulseDuring({"play", "--defaults", "--midi", "--device", "0", "-"}, kShortPoem, 1500, 30s);
}

// ---- JACK ------------------------------------------------------------------------------

/// jack_midi_dump as the receiving port, with what it received in a file.
class DumpPeer {
public:
    DumpPeer() {
        m_dump.process().setStandardOutputFile(m_log);
        // unbuffered, so that each message is in the file as it arrives
        m_dump.start(QStringLiteral("stdbuf"), {"-o0", "jack_midi_dump"});
    }
    /// ruvo-cli's index of the peer's port, once the port has appeared.
    std::optional<int> device() {
        std::optional<int> found;
        waitFor([&] {
            const ProcessRun run = runCli({"devices"}, inEnvironment(environmentWithDefaultMidi()));
            for (const QString &line : QString::fromUtf8(run.out).split(u'\n'))
                if (line.section(u'\t', 1).startsWith(QStringLiteral("midi-monitor:")))
                    found = line.section(u'\t', 0, 0).toInt();
            return found.has_value();
        });
        return found;
    }
    qint64 received() {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    }
    /// jack_midi_dump's own process (stdbuf replaced itself with it).
    qint64 pid() { return m_dump.process().processId(); }

private:
    QString m_log = qEnvironmentVariable("RUVO_JACK_DIR") + QStringLiteral("/dump.txt");
    Child m_dump;
};

TEST(ServerFaultsOnJack, PeerPortGoneDuringAMelodyRun) {
    ASSERT_TRUE(runByWithJack()) << kNeedsWithJack;
    DumpPeer peer;
    const std::optional<int> device = peer.device();
    ASSERT_TRUE(device) << "jack_midi_dump's port did not appear";
    Child cli;
    cli.process().setStandardOutputFile(QProcess::nullDevice());
    ASSERT_TRUE(cli.start(
        cliPath(), {"play", "--defaults", "--midi", "--device", QString::number(*device), "-"}));
    cli.feed(kShortPoem);
    ASSERT_TRUE(waitFor([&] { return peer.received() > 0; }, 20s)) << "nothing arrived";
    QThread::msleep(1000);
    ASSERT_EQ(cli.process().state(), QProcess::Running) << "ended before the fault";
    ASSERT_TRUE(killOutright(peer.pid()));
    // the melody goes on silently and ends as it would have (about six seconds in all)
    ASSERT_TRUE(cli.waitForEnd(30s)) << "hangs after the port went away";
    EXPECT_FALSE(cli.crashed());
    EXPECT_EQ(cli.exitCode(), 0) << cli.err().toStdString();
}

TEST(ServerFaultsOnJack, ServerKilledDuringAnAutoComposition) {
    ASSERT_TRUE(runByWithJack()) << kNeedsWithJack;
    const qint64 server = qEnvironmentVariableIntValue("RUVO_JACK_PID");
    ASSERT_GT(server, 0) << "scripts/with-jack named no server process";
    DumpPeer peer;
    const std::optional<int> device = peer.device();
    ASSERT_TRUE(device) << "jack_midi_dump's port did not appear";
    Child cli;
    cli.process().setStandardOutputFile(QProcess::nullDevice());
    // about 110 steps of 51 ms: some six seconds
    ASSERT_TRUE(
        cli.start(cliPath(), {"sequence", "--device", QString::number(*device), "--step", "50",
                              "--sections", "0 + 1 + 2", testData("sample_accompaniment.txt")}));
    ASSERT_TRUE(waitFor([&] { return peer.received() > 0; }, 20s)) << "nothing arrived";
    QThread::msleep(1000);
    ASSERT_EQ(cli.process().state(), QProcess::Running) << "ended before the fault";
    ASSERT_TRUE(killOutright(server));
    ASSERT_TRUE(cli.waitForEnd(30s)) << "hangs after the server went away";
    EXPECT_FALSE(cli.crashed());
    EXPECT_EQ(cli.exitCode(), 0) << cli.err().toStdString();
}

} // namespace
} // namespace ruvo::testing
