// The window program losing its display: a private Xvfb killed while the program is idle and
// while a melody run plays (its tones on the private PulseAudio server that CTest starts for
// that test with scripts/with-pulseaudio, so that the run is seen to play). The program must
// end promptly, not hang, and leave the settings as they were.

#include "reliability_util.h"
#include "support/pulse_server.h"
#include "support/server_scripts.h"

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

/// A private X server; the display number is the one it chose itself.
class PrivateDisplay {
public:
    PrivateDisplay() {
        m_server.start(QStringLiteral("Xvfb"),
                       {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        waitFor(
            [&] {
                m_server.process().waitForReadyRead(10);
                m_number += QString::fromUtf8(m_server.process().readAllStandardOutput());
                return m_number.contains(u'\n') ||
                       m_server.process().state() == QProcess::NotRunning;
            },
            20s);
        m_number = m_number.trimmed();
    }
    bool started() const { return !m_number.isEmpty(); }
    QString display() const { return u':' + m_number; }
    bool kill() { return killOutright(m_server.process().processId()); }

private:
    Child m_server;
    QString m_number;
};

/// Runs xdotool on `display`; its standard output.
QByteArray xdotool(const QString &display, const QStringList &args) {
    QProcessEnvironment environment = environmentWithDefaultMidi();
    environment.insert(QStringLiteral("DISPLAY"), display);
    return runProcess(QStringLiteral("xdotool"), args, inEnvironment(environment, 20000)).out;
}

class DisplayFault : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(m_display.started()) << "Xvfb did not start";
        // a stored table to keep: one changed value
        ASSERT_EQ(
            runCli({"table", "--settings", m_settings.path(), "--set", "0", "stressed", "4B2"})
                .exitCode,
            0);
        m_saved = fileBytes(settingsFile());
        ASSERT_FALSE(m_saved.isEmpty());
    }

    QString settingsFile() const { return m_settings.filePath(QStringLiteral("Zeda.ini")); }

    /// Starts the window program on the display and waits for its main window.
    void startProgram(const QStringList &extra) {
        QProcessEnvironment environment = environmentWithDefaultMidi();
        environment.insert(QStringLiteral("DISPLAY"), m_display.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_program.process().setProcessEnvironment(environment);
        m_program.process().setStandardOutputFile(QProcess::nullDevice());
        ASSERT_TRUE(m_program.start(
            windowProgramPath(),
            QStringList{"--settings", m_settings.path(), "--midi-backends", "null"} + extra));
        ASSERT_TRUE(waitFor(
            [&] {
                m_window = xdotool(m_display.display(),
                                   {"search", "--onlyvisible", "--name", "^Ruvo 1.03$"})
                               .trimmed()
                               .split('\n')
                               .value(0);
                return !m_window.isEmpty();
            },
            30s))
            << "the main window did not appear";
    }

    /// Clicks at (x, y) pixels of the main window's client area, below its menu bar.
    void clickAt(int x, int y) {
        xdotool(m_display.display(), {"mousemove", "--window", QString::fromLatin1(m_window),
                                      QString::number(x), QString::number(y), "click", "1"});
    }

    /// Kills the display and expects the program to end within a few seconds, the settings
    /// file as it was.
    void loseTheDisplay() {
        ASSERT_EQ(m_program.process().state(), QProcess::Running) << "ended before the fault";
        ASSERT_TRUE(m_display.kill());
        EXPECT_TRUE(m_program.waitForEnd(10s)) << "the program hangs without its display";
        // a fatal X error may end it with an error status: what matters is that it ends
        EXPECT_EQ(fileBytes(settingsFile()), m_saved) << "the settings changed";
        QStringList files = QDir(m_settings.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files.join(u' ').toStdString(), "Zeda.ini");
    }

    PrivateDisplay m_display;
    QTemporaryDir m_settings;
    Child m_program;
    QByteArray m_window;
    QByteArray m_saved;
};

TEST_F(DisplayFault, LostWhileIdle) {
    startProgram({"--audio", "null"});
    QThread::msleep(500);
    loseTheDisplay();
}

/// The same, with the tones of the program on the server of scripts/with-pulseaudio.
class DisplayFaultOnPulse : public DisplayFault {};

TEST_F(DisplayFaultOnPulse, LostDuringAMelodyRun) {
    ASSERT_TRUE(runByWithPulseAudio()) << kNeedsWithPulseAudio;
    startProgram({"--audio", "pulse"});
    QThread::msleep(500);
    // the window's layout at 96 dpi, the menu bar included: "Перевести в ноты", then
    // "Проиграть мелодию" in speaker mode
    clickAt(318, 181);
    QThread::msleep(300);
    clickAt(182, 229);
    ASSERT_TRUE(waitFor(pulseStreamPlaying, 20s)) << "the melody did not start";
    QThread::msleep(1000);
    loseTheDisplay();
}

} // namespace
} // namespace ruvo::testing
