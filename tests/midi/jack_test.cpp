// The JACK ports with real peers on a private JACK server (CTest runs these suites under
// scripts/with-jack, a server for each): the exact bytes that jack_midi_dump receives, a JACK
// input in this process, the device list of ruvo-cli, and a server killed while notes are
// being sent.

#include "platform/jack/jack_midi_output.h"
#include "platform/midi/machine_midi_output.h"
#include "support/jack_midi_receiver.h"
#include "support/process_run.h"
#include "support/server_scripts.h"
#include "support/wait_for.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ruvo;
using namespace ruvo::testing;

namespace {

const QString kDumpPort = QStringLiteral("midi-monitor:input");

/// The messages of the test, and the bytes a receiver must see of them.
const std::uint32_t kMessages[] = {0x643C90, 0x003C81, 0x0000C9};
const std::vector<std::vector<unsigned char>> kBytes = {
    {0x90, 0x3C, 0x64}, {0x81, 0x3C, 0x00}, {0xC9, 0x00}};

/// Index of the first device whose name contains `part`, once it has appeared.
std::optional<int> waitForDevice(MidiOutput &midi, const QString &part) {
    std::optional<int> found;
    waitFor([&] {
        const int count = midi.deviceCount();
        for (int i = 0; i < count; ++i) {
            if (midi.deviceName(i).contains(part)) {
                found = i;
                return true;
            }
        }
        return false;
    });
    return found;
}

/// jack_midi_dump as a receiving client; its lines read "   0: 90 3c 64 note on ...".
class MidiDump {
public:
    MidiDump() {
        // line-buffered, so that each message shows as it arrives
        m_process.start(QStringLiteral("stdbuf"), {"-oL", "jack_midi_dump"});
        m_process.waitForStarted();
    }
    ~MidiDump() { stop(); }

    /// What the dump wrote on stderr so far, for failure messages.
    std::string errors() { return m_process.readAllStandardError().toStdString(); }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    /// The bytes of every message received so far, one message per entry.
    std::vector<std::vector<unsigned char>> messages() {
        m_process.waitForReadyRead(10);
        m_text += m_process.readAllStandardOutput();
        static const QRegularExpression line(QStringLiteral(R"(^\s*\d+:((?: [0-9a-f]{2})+))"),
                                             QRegularExpression::MultilineOption);
        std::vector<std::vector<unsigned char>> result;
        for (const auto &match : line.globalMatch(QString::fromLatin1(m_text))) {
            std::vector<unsigned char> bytes;
            for (const QString &hex : match.captured(1).split(u' ', Qt::SkipEmptyParts))
                bytes.push_back(static_cast<unsigned char>(hex.toUInt(nullptr, 16)));
            result.push_back(bytes);
        }
        return result;
    }

private:
    QProcess m_process;
    QByteArray m_text;
};

} // namespace

TEST(JackPeersOnJack, JackMidiDumpReceivesTheBytesAndNothingIsLostAtClose) {
    ASSERT_TRUE(runByWithJack()) << kNeedsWithJack;
    MidiDump dump;
    MachineMidiOptions options;
    options.backends = {QStringLiteral("jack")};
    const auto midi = makeMachineMidiOutput(options);
    const std::optional<int> port = waitForDevice(*midi, kDumpPort);
    ASSERT_TRUE(port) << "jack_midi_dump's port did not appear: " << dump.errors();
    ASSERT_TRUE(midi->open(*port));
    // The dump's port shows before the dump processes; a probe repeated until it arrives
    // tells when it does. A last message after the probes, once it has arrived, tells that
    // every probe before it has too: a port delivers in order.
    const std::vector<unsigned char> probe = {0xB5, 0x14, 0x00};
    const std::vector<unsigned char> last = {0xB5, 0x15, 0x00};
    auto arrived = [&](const std::vector<unsigned char> &message) {
        const auto messages = dump.messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    };
    ASSERT_TRUE(waitFor([&] {
        midi->sendShortMessage(0x0014B5);
        return arrived(probe);
    })) << "jack_midi_dump received nothing";
    ASSERT_TRUE(midi->sendShortMessage(0x0015B5));
    ASSERT_TRUE(waitFor([&] { return arrived(last); }, std::chrono::seconds(5)));
    const std::size_t before = dump.messages().size();
    ASSERT_EQ(dump.messages().back(), last) << "nothing came after the last probe";

    for (std::uint32_t message : kMessages)
        EXPECT_TRUE(midi->sendShortMessage(message));
    // closed at once after the last send: the port must still deliver everything
    midi->close();
    EXPECT_FALSE(midi->sendShortMessage(kMessages[0]));
    waitFor([&] { return dump.messages().size() >= before + kBytes.size(); },
            std::chrono::seconds(5));
    dump.stop();
    const auto received = dump.messages();
    EXPECT_EQ(std::vector(received.begin() + static_cast<std::ptrdiff_t>(before), received.end()),
              kBytes);
}

TEST(JackPeersOnJack, InputInThisProcessReceives) {
    ASSERT_TRUE(runByWithJack()) << kNeedsWithJack;
    JackMidiReceiver input("ruvo-test-input");
    ASSERT_TRUE(input.ready());
    MachineMidiOptions options;
    options.backends = {QStringLiteral("jack")};
    const auto midi = makeMachineMidiOutput(options);
    const std::optional<int> port = waitForDevice(*midi, QStringLiteral("ruvo-test-input"));
    ASSERT_TRUE(port);
    ASSERT_TRUE(midi->open(*port));
    EXPECT_EQ(input.connections(), 1) << "the open returns once the server runs the connection";
    for (std::uint32_t message : kMessages)
        EXPECT_TRUE(midi->sendShortMessage(message));
    std::vector<std::vector<unsigned char>> received;
    waitFor(
        [&] {
            for (auto &message : input.take())
                received.push_back(std::move(message));
            return received.size() >= kBytes.size();
        },
        std::chrono::seconds(5));
    EXPECT_EQ(received, kBytes);
    midi->close();
}

TEST(JackPeersOnJack, CliListsTheSynthesizerThenThePorts) {
    ASSERT_TRUE(runByWithJack()) << kNeedsWithJack;
    if (QFileInfo::exists(QStringLiteral("/dev/snd/seq")))
        GTEST_SKIP() << "the ALSA ports of this machine would come between";
    MidiDump dump;
    MachineMidiOptions options;
    options.backends = {QStringLiteral("jack")};
    const auto midi = makeMachineMidiOutput(options);
    ASSERT_TRUE(waitForDevice(*midi, kDumpPort));
    const ProcessRun run = runCli({"devices"}, inEnvironment(environmentWithDefaultMidi()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "0\tsynth\n1\tmidi-monitor:input\n2\ttrace\n3\tnull\n");
    EXPECT_EQ(run.err, "");
}

// The server does not come back: this test has a server of its own.
TEST(ServerKilledOnJack, SendsFailSilentlyAndNothingHangs) {
    ASSERT_TRUE(runByWithJack()) << kNeedsWithJack;
    const QString serverPid = qEnvironmentVariable("RUVO_JACK_PID");
    ASSERT_FALSE(serverPid.isEmpty());
    MidiDump dump;
    JackMidiOutput jack;
    std::optional<int> port;
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < jack.deviceCount(); ++i) {
            if (jack.deviceName(i) == kDumpPort)
                port = i;
        }
        return port.has_value();
    }));
    ASSERT_TRUE(jack.open(*port));

    // a note every millisecond, as a sender's pace, until the sends have failed a hundred
    // times once the server is gone (or half a minute has passed)
    int sent = 0, failed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; failed < 100 && std::chrono::steady_clock::now() < end; ++i) {
        // SIGTERM: a server killed outright leaves its place in JACK's machine-wide registry
        // locked or stale for the servers of other tests running beside this one.
        if (i == 200) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("kill"), {serverPid}), 0);
        }
        if (jack.sendShortMessage(0x643C90))
            ++sent;
        else
            ++failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(sent, 200);
    EXPECT_EQ(failed, 100) << "sends go on failing once the server is gone";
    jack.close();
    EXPECT_EQ(jack.deviceCount(), 0);
    EXPECT_FALSE(jack.open(0));
    EXPECT_FALSE(jack.sendShortMessage(0x643C90));
}
