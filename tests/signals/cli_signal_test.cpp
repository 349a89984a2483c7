// Ctrl-C, SIGTERM and a hang-up during a playback of the real ruvo-cli, started as a terminal
// starts it, with jack_midi_dump on a private JACK server (scripts/with-jack) as the receiver:
// the playback stops where it stands, the receiver's last messages are All Notes Off on every
// channel that got a note-on, and the program ends as the signal ends it (status 128 + signal).

#include "signal_test_util.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

using namespace std::chrono_literals;

/// A file of `text` in `dir`.
QString writtenFile(const QTemporaryDir &dir, const char *name, const QByteArray &text) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

/// The sample poem `times` over: a run of minutes.
QByteArray longPoem(int times) {
    QFile sample(testData("sample_poem.txt"));
    const QByteArray once = sample.open(QIODevice::ReadOnly) ? sample.readAll() : QByteArray();
    return once.repeated(times);
}

struct SignalCase {
    const char *name;
    QStringList args; ///< after the command's name; FILE, DEVICE are replaced
    int signal;
    int noteOnsBefore; ///< the note-ons the receiver gets before the signal is sent
    int mostNoteOns;   ///< fewer than the run would play to its end
    /// The run ends this soon after the signal (well before it would end by itself).
    std::chrono::seconds endsWithin = std::chrono::seconds(20);
};

class CliSignalsOnJack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("RUVO_JACK_DIR")) << "run by with-jack";
        ASSERT_TRUE(m_files.isValid());
        m_patterns = writtenFile(m_files, "patterns.txt", "1071:30..32\r\n9000:2a2a2a");
        m_poem = writtenFile(m_files, "poem.txt", longPoem(5));
        m_oneStep = writtenFile(m_files, "one_step.txt", "1071:30\r\n");
    }

    QStringList withFiles(const QStringList &args, const QString &device) const {
        QStringList filled;
        for (const QString &arg : args)
            filled << (arg == u"FILE"       ? (args.first() == u"sequence" ? m_patterns : m_poem)
                       : arg == u"ONE_STEP" ? m_oneStep
                       : arg == u"DEVICE"   ? device
                                            : arg);
        return filled;
    }

    /// Plays to a receiver of its own, sends the signal once the receiver has the case's
    /// note-ons (or any message when it asks for none), and expects the orderly end.
    void stopsWithAllNotesOff(const SignalCase &c) {
        MidiDump dump(QStringLiteral("ruvo-signal-dump"));
        const std::optional<int> device = jackDevice(dump.portName());
        ASSERT_TRUE(device) << "jack_midi_dump's port did not appear in ruvo-cli devices";
        Program cli;
        ASSERT_TRUE(cli.start(cliPath(), withFiles(c.args, QString::number(*device))));
        ASSERT_TRUE(waitFor(
            [&] {
                return c.noteOnsBefore > 0
                           ? dump.countStartingWith(QStringLiteral("9")) >= c.noteOnsBefore
                           : !dump.messages().isEmpty();
            },
            30s))
            << "the playback did not begin: " << cli.err().toStdString();
        ASSERT_TRUE(cli.running()) << "ended before the signal";
        // what makes the end below the program's own, where no note was played to turn off
        EXPECT_TRUE(catchesSignal(cli.process().processId(), c.signal));
        cli.send(c.signal);
        // A step of a minute, a melody of minutes: an end within seconds is the stop.
        ASSERT_TRUE(cli.waitForEnd(c.endsWithin)) << "the playback went on after the signal";
        EXPECT_EQ(cli.shellStatus(), 128 + c.signal) << cli.err().toStdString();
        EXPECT_TRUE(waitFor([&] { return missingNotesOff(dump.messages()).isEmpty(); }, 5s))
            << missingNotesOff(dump.messages()).toStdString();
        EXPECT_LT(dump.countStartingWith(QStringLiteral("9")), c.mostNoteOns);
        EXPECT_EQ(cli.err(), "") << "a stop is no error";
    }

    QTemporaryDir m_files;
    QString m_patterns;
    QString m_poem;
    QString m_oneStep;
};

const QString kManySections = QStringLiteral("0,").repeated(199) + QStringLiteral("0");

TEST_F(CliSignalsOnJack, EverySignalStopsEveryPlayback) {
    const SignalCase cases[] = {
        {"sequence, Ctrl-C",
         {"sequence", "--midi-backends", "jack", "--device", "DEVICE", "--step", "50", "--sections",
          kManySections, "FILE"},
         SIGINT,
         4,
         200},
        {"sequence, SIGTERM",
         {"sequence", "--midi-backends", "jack", "--device", "DEVICE", "--step", "50", "--sections",
          kManySections, "FILE"},
         SIGTERM,
         4,
         200},
        // the signal comes in the wait for the first step: no note to turn off
        {"sequence in a step of a minute, hang-up",
         {"sequence", "--midi-backends", "jack", "--device", "DEVICE", "--step", "60000", "FILE"},
         SIGHUP,
         0,
         1},
        // the signal comes while the last step sounds out its 10 s before the device closes
        {"sequence in its last step, SIGTERM",
         {"sequence", "--midi-backends", "jack", "--device", "DEVICE", "--step", "10000",
          "ONE_STEP"},
         SIGTERM,
         1,
         2,
         5s},
        {"play --midi, hang-up",
         {"play", "--defaults", "--midi", "--midi-backends", "jack", "--device", "DEVICE", "FILE"},
         SIGHUP,
         2,
         100},
        {"play --midi, Ctrl-C",
         {"play", "--defaults", "--midi", "--midi-backends", "jack", "--device", "DEVICE", "FILE"},
         SIGINT,
         2,
         100},
        {"note --play --midi, SIGTERM",
         {"note", "1A4", "--play", "--midi", "--midi-backends", "jack", "--device", "DEVICE"},
         SIGTERM,
         1,
         2},
    };
    for (const SignalCase &c : cases) {
        SCOPED_TRACE(c.name);
        stopsWithAllNotesOff(c);
    }
}

// The speaker's tones on the real clock, written out as each begins (--trace) and sounding
// nowhere (--audio null): Ctrl-C once the first tone has begun, and so once the program catches
// it, cuts the tone or pause in progress short and ends the run as the signal ends it.
TEST(CliSignals, SpeakerPlaybackStopsOnCtrlC) {
    QTemporaryDir files;
    const QString poem = writtenFile(files, "poem.txt", longPoem(5));
    Program cli;
    ASSERT_TRUE(
        cli.start(cliPath(), {"play", "--defaults", "--beep", "--audio", "null", "--trace", poem}));
    QByteArray out;
    ASSERT_TRUE(waitFor(
        [&] {
            cli.process().waitForReadyRead(10);
            out += cli.process().readAllStandardOutput();
            return out.contains(" tone ") || !cli.running();
        },
        30s))
        << "no tone began: " << cli.err().toStdString();
    ASSERT_TRUE(cli.running()) << "ended before the signal";
    EXPECT_TRUE(catchesSignal(cli.process().processId(), SIGINT));
    cli.send(SIGINT);
    // the melody lasts over a minute
    ASSERT_TRUE(cli.waitForEnd(20s)) << "the playback went on after the signal";
    EXPECT_EQ(cli.shellStatus(), 128 + SIGINT);
    EXPECT_EQ(cli.err(), "");
}

} // namespace
} // namespace ruvo::testing
