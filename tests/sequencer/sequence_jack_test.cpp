// ruvo-cli sequence in real time on a MIDI port of a private JACK server (CTest runs this suite
// under scripts/with-jack): a receiving client in this process gets exactly the messages the
// traced run shows.

#include "sequencer_rig.h"
#include "support/jack_midi_receiver.h"
#include "support/process_run.h"
#include "support/server_scripts.h"
#include "support/wait_for.h"

#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

const QString kInputName = QStringLiteral("ruvo-sequence-input");
const QString kSections = QStringLiteral("0,0");
const QString kPattern = QStringLiteral("1071:30..32\r\n9000:2a2a2a");

/// Index of the ruvo-cli device whose name contains `part`, once it has appeared.
std::optional<int> cliDevice(const QString &part) {
    std::optional<int> found;
    waitFor([&] {
        const ProcessRun run = runCli({"devices"}, inEnvironment(environmentWithDefaultMidi()));
        for (const QString &line : QString::fromUtf8(run.out).split(u'\n'))
            if (line.section(u'\t', 1).contains(part))
                found = line.section(u'\t', 0, 0).toInt();
        return found.has_value();
    });
    return found;
}

QString bytesText(const std::vector<unsigned char> &bytes) {
    QStringList hex;
    for (unsigned char byte : bytes)
        hex << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("midi ") + hex.join(u' ');
}

/// What the traced run of the same sections sends, and the All Notes Off of the close on
/// every channel that got a note.
QStringList expectedMessages() {
    SequencerRig rig(false);
    rig.play(kSections, kPattern);
    QStringList expected = rig.messages();
    for (int channel = 0; channel < 16; ++channel) {
        const QString digit = QString::number(channel, 16).toUpper();
        const QString noteOn = QStringLiteral("midi 9") + digit + u' ';
        if (std::any_of(expected.begin(), expected.end(),
                        [&](const QString &m) { return m.startsWith(noteOn); }))
            expected << QStringLiteral("midi B") + digit + QStringLiteral(" 7B 00");
    }
    return expected;
}

struct Reception {
    QStringList messages;
    int xruns = 0;
};

/// Plays the sections with ruvo-cli on the port of a receiver in this process.
void playToReceiver(qsizetype expectedCount, Reception &reception) {
    JackMidiReceiver input(kInputName.toStdString());
    ASSERT_TRUE(input.ready());
    const std::optional<int> device = cliDevice(kInputName);
    ASSERT_TRUE(device) << "the input port did not appear in ruvo-cli devices";

    QProcess cli;
    cli.setProcessEnvironment(environmentWithDefaultMidi());
    cli.start(cliPath(), {"sequence", "--device", QString::number(*device), "--step", "20",
                          "--sections", kSections, "-"});
    cli.write(kPattern.toUtf8());
    cli.closeWriteChannel();
    const auto drain = [&] {
        for (const auto &message : input.take())
            reception.messages << bytesText(message);
    };
    ASSERT_TRUE(waitFor(
        [&] {
            drain();
            return cli.waitForFinished(1);
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    waitFor(
        [&] {
            drain();
            return reception.messages.size() >= expectedCount;
        },
        std::chrono::seconds(5));
    reception.xruns = input.xruns();
}

TEST(SequenceOnJack, PortReceivesThePlayedMessages) {
    ASSERT_TRUE(runByWithJack()) << kNeedsWithJack;
    const QStringList expected = expectedMessages();
    // The events of a cycle that some client did not finish in time may be lost on the way
    // (the server reports such a cycle): on a machine that busy the run is played again, at
    // most three times in all. A difference without a late cycle fails at once.
    Reception reception;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        reception = {};
        playToReceiver(expected.size(), reception);
        if (::testing::Test::HasFatalFailure() || reception.messages == expected ||
            reception.xruns == 0)
            break;
        std::printf("attempt %d: %d late cycles on the server, played again\n", attempt,
                    reception.xruns);
    }
    EXPECT_EQ(reception.messages, expected);
}

} // namespace
} // namespace ruvo::testing
