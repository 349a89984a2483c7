// SIGTERM and SIGHUP (a desktop session ending) at the real window program on a private X
// display, its MIDI device a port of jack_midi_dump on a private JACK server, which it opens at
// start: the program closes as if its window were closed. A melody run stops, the device closes
// with All Notes Off, the settings stay as they were, and the program ends as the signal ends it.

#include "signal_test_util.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace ruvo::testing {
namespace {

using namespace std::chrono_literals;

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The ports that `port` is connected to, as jack_lsp lists them (indented under it).
QStringList connectionsOf(const QString &port) {
    const ProcessRun run =
        runProcess(QStringLiteral("jack_lsp"), {"-c", port}, inEnvironment(childEnvironment()));
    QStringList connected;
    for (const QString &line : QString::fromUtf8(run.out).split(u'\n'))
        if (line.startsWith(u' ') && !line.trimmed().isEmpty())
            connected << line.trimmed();
    return connected;
}

class WindowSignalsOnJack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("RUVO_JACK_DIR")) << "run by with-jack";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(m_display.started()) << "Xvfb did not start";
        const std::optional<int> device = jackDevice(m_dump.portName());
        ASSERT_TRUE(device) << "jack_midi_dump's port did not appear in ruvo-cli devices";
        // the device the window opens, stored as the settings window stores it
        ASSERT_EQ(
            runProcess(cliPath(), {"devices", "--settings", m_settings.path(), "--midi-backends",
                                   "jack", "--select", QString::number(*device)})
                .exitCode,
            0);
        m_saved = fileBytes(settingsFile());
        ASSERT_FALSE(m_saved.isEmpty());
    }

    QString settingsFile() const { return m_settings.filePath(QStringLiteral("Zeda.ini")); }

    /// Starts the window program on the display and waits for its main window.
    void startProgram() {
        QProcessEnvironment environment = childEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_program.process().setProcessEnvironment(environment);
        m_program.process().setStandardOutputFile(QProcess::nullDevice());
        ASSERT_TRUE(
            m_program.start(windowProgramPath(), {"--settings", m_settings.path(),
                                                  "--midi-backends", "jack", "--audio", "null"}));
        ASSERT_TRUE(waitFor(
            [&] {
                m_window = m_display.xdotool({"search", "--onlyvisible", "--name", "^Ruvo 1.03$"})
                               .trimmed()
                               .split('\n')
                               .value(0);
                return !m_window.isEmpty();
            },
            30s))
            << "the main window did not appear";
        QThread::msleep(500);
    }

    /// Clicks at (x, y) pixels of the main window's client area, its menu bar included.
    void clickAt(int x, int y) {
        m_display.xdotool({"mousemove", "--window", QString::fromLatin1(m_window),
                           QString::number(x), QString::number(y), "click", "1"});
        QThread::msleep(300);
    }

    /// Sends `signal` and expects the program to end as a closed window ends it.
    void endsAsClosed(int signal) {
        ASSERT_TRUE(m_program.running()) << "ended before the signal";
        m_program.send(signal);
        ASSERT_TRUE(m_program.waitForEnd(20s)) << "the program did not end on the signal";
        EXPECT_EQ(m_program.shellStatus(), 128 + signal) << m_program.err().toStdString();
        EXPECT_EQ(fileBytes(settingsFile()), m_saved) << "the settings changed";
        const QStringList files = QDir(m_settings.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files.join(u' ').toStdString(), "Zeda.ini");
    }

    PrivateDisplay m_display;
    MidiDump m_dump{QStringLiteral("ruvo-window-dump")};
    QTemporaryDir m_settings;
    Program m_program;
    QByteArray m_window;
    QByteArray m_saved;
};

TEST_F(WindowSignalsOnJack, TermDuringAMidiMelodyRun) {
    startProgram();
    // the window's layout at 96 dpi, the menu bar included: "Перевести в ноты", "играть Midi",
    // then "Проиграть мелодию"
    clickAt(318, 181);
    clickAt(60, 257);
    clickAt(182, 229);
    ASSERT_TRUE(waitFor([&] { return m_dump.countStartingWith(QStringLiteral("9")) >= 2; }, 30s))
        << "the melody did not play on the port";
    endsAsClosed(SIGTERM);
    EXPECT_TRUE(waitFor([&] { return missingNotesOff(m_dump.messages()).isEmpty(); }, 5s))
        << missingNotesOff(m_dump.messages()).toStdString();
    // the sample poem has 44 entries, 40 of them notes
    EXPECT_LT(m_dump.countStartingWith(QStringLiteral("9")), 20);
}

// The window opens its stored device at start, with no click, once its backends are loaded
// (just after its first picture); the hang-up closes it.
TEST_F(WindowSignalsOnJack, TheStoredDeviceIsOpenWithoutAClickTillTheHangUp) {
    startProgram();
    EXPECT_TRUE(waitFor([&] { return !connectionsOf(m_dump.portName()).isEmpty(); }, 10s))
        << "the stored device was not opened";
    endsAsClosed(SIGHUP);
    EXPECT_EQ(connectionsOf(m_dump.portName()), QStringList());
}

TEST_F(WindowSignalsOnJack, HangUpWhileIdle) {
    startProgram();
    endsAsClosed(SIGHUP);
    EXPECT_EQ(m_dump.countStartingWith(QStringLiteral("9")), 0);
}

} // namespace
} // namespace ruvo::testing
