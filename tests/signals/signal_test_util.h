#pragma once
// Shared by the tests of a program ending on a signal: the program started as a terminal starts
// it (its own process group, the stop signals at their default), jack_midi_dump as the
// receiving end of its MIDI port, a private X display for the window program.

#include "support/process_run.h"
#include "support/server_scripts.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace ruvo::testing {

inline QString testData(const char *name) {
    return QStringLiteral(RUVO_TEST_DATA_DIR "/") + QLatin1String(name);
}

/// The environment of the test with the MIDI backend choice left to the command line.
inline QProcessEnvironment childEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("RUVO_MIDI"));
    return environment;
}

/// A program as a terminal starts it: in a process group of its own, with SIGINT, SIGTERM and
/// SIGHUP at their default handling and unblocked. The test itself may run as a background job
/// of a server script, and a background job of a non-interactive shell ignores SIGINT, which
/// its children would inherit. Killed at the end of the scope if it still runs.
class Program {
public:
    explicit Program(const QProcessEnvironment &environment = childEnvironment()) {
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([] {
            ::setpgid(0, 0);
            for (int signal : {SIGINT, SIGTERM, SIGHUP})
                std::signal(signal, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
        });
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    QProcess &process() { return m_process; }
    bool start(const QString &program, const QStringList &args) {
        m_process.start(program, args);
        if (!m_process.waitForStarted(10000))
            return false;
        m_process.closeWriteChannel();
        return true;
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    /// Sends `signal` to the program's process group, as a terminal's Ctrl-C or hang-up does.
    void send(int signal) { ::kill(-static_cast<pid_t>(m_process.processId()), signal); }
    /// Waits up to `timeout` for the end; true when it ended.
    bool waitForEnd(std::chrono::milliseconds timeout) {
        return m_process.waitForFinished(static_cast<int>(timeout.count()));
    }
    /// The exit status as a shell reports it: the exit code, or 128 + the signal that ended it.
    int shellStatus() const {
        return m_process.exitStatus() == QProcess::CrashExit ? 128 + m_process.exitCode()
                                                             : m_process.exitCode();
    }
    QByteArray err() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
};

/// Whether process `pid` catches `signal` now: its handler is installed (the SigCgt mask of
/// /proc/PID/status). A stop signal that comes before then ends the program by its default
/// action, which a shell reports with the same status (128 + signal) as the orderly end.
inline bool catchesSignal(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (mask >> (signal - 1) & 1) != 0;
    }
    return false;
}

/// jack_midi_dump on the JACK server of the environment, as client `clientName`: every message
/// that reaches its port "input", as upper-case hex bytes ("91 28 64").
class MidiDump {
public:
    explicit MidiDump(const QString &clientName) : m_client(clientName) {
        m_process.setProcessEnvironment(childEnvironment());
        m_process.start(QStringLiteral("jack_midi_dump"), {clientName});
        m_process.waitForStarted(10000);
    }
    ~MidiDump() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    MidiDump(const MidiDump &) = delete;
    MidiDump &operator=(const MidiDump &) = delete;

    /// The name of its port as the device list shows it.
    QString portName() const { return m_client + QStringLiteral(":input"); }

    /// Every message received so far, oldest first.
    const QStringList &messages() {
        m_process.waitForReadyRead(1);
        m_pending += m_process.readAllStandardOutput();
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            if (const auto message = parse(m_pending.left(end)))
                m_messages << *message;
            m_pending.remove(0, end + 1);
        }
        return m_messages;
    }

    /// How many of the messages so far begin with `status` ("9": every note-on).
    qsizetype countStartingWith(const QString &status) {
        qsizetype count = 0;
        for (const QString &message : messages())
            count += message.startsWith(status) ? 1 : 0;
        return count;
    }

private:
    /// "   0: 91 28 64 note on  (channel  1): ..." -> "91 28 64".
    static std::optional<QString> parse(const QByteArray &line) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            return std::nullopt;
        QStringList bytes;
        for (const QByteArray &word : line.mid(colon + 1).simplified().split(' ')) {
            bool hex = false;
            word.toInt(&hex, 16);
            if (word.size() != 2 || !hex)
                break;
            bytes << QString::fromLatin1(word).toUpper();
        }
        if (bytes.isEmpty())
            return std::nullopt;
        return bytes.join(u' ');
    }

    QString m_client;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_messages;
};

/// A private X server for the window program; the display number is the one it chose.
class PrivateDisplay {
public:
    PrivateDisplay() {
        m_server.process().setStandardErrorFile(QProcess::nullDevice());
        m_server.start(QStringLiteral("Xvfb"),
                       {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        waitFor(
            [&] {
                m_server.process().waitForReadyRead(10);
                m_number += QString::fromUtf8(m_server.process().readAllStandardOutput());
                return m_number.contains(u'\n') || !m_server.running();
            },
            std::chrono::seconds(20));
        m_number = m_number.trimmed();
    }
    bool started() const { return !m_number.isEmpty(); }
    QString display() const { return u':' + m_number; }

    /// Runs xdotool on the display; its standard output.
    QByteArray xdotool(const QStringList &args) const {
        QProcessEnvironment environment = childEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display());
        return runProcess(QStringLiteral("xdotool"), args, inEnvironment(environment, 20000)).out;
    }

private:
    Program m_server;
    QString m_number;
};

/// The index of the ruvo-cli device named `name` among the JACK ports, once it has appeared.
inline std::optional<int> jackDevice(const QString &name) {
    std::optional<int> found;
    waitFor([&] {
        const ProcessRun run = runProcess(cliPath(), {"devices", "--midi-backends", "jack"},
                                          inEnvironment(childEnvironment()));
        for (const QString &line : QString::fromUtf8(run.out).split(u'\n'))
            if (line.section(u'\t', 1) == name)
                found = line.section(u'\t', 0, 0).toInt();
        return found.has_value();
    });
    return found;
}

/// What must end the messages of a playback that was stopped: All Notes Off ("B1 7B 00") on
/// every channel that got a note-on, after its last note-on, and nothing after them. Empty
/// when the messages end so; else what is wrong.
inline QString missingNotesOff(const QStringList &messages) {
    QStringList channels;
    for (const QString &message : messages)
        if (message.startsWith(u'9') && !channels.contains(message.mid(1, 1)))
            channels << message.mid(1, 1);
    if (channels.isEmpty())
        return {};
    QStringList tail = messages.mid(messages.size() - channels.size());
    QStringList expected;
    for (const QString &channel : channels)
        expected << QStringLiteral("B") + channel + QStringLiteral(" 7B 00");
    tail.sort();
    expected.sort();
    if (tail == expected)
        return {};
    return QStringLiteral("the last messages are %1, not All Notes Off on channels %2")
        .arg(messages.mid(std::max<qsizetype>(0, messages.size() - 6)).join(QStringLiteral(", ")),
             channels.join(u' '));
}

} // namespace ruvo::testing
