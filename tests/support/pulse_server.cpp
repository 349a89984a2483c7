#include "support/pulse_server.h"

#include "support/signal_analysis.h"

#include <QFileInfo>
#include <QThread>
#include <QUuid>
#include <cstdio>

namespace ruvo::testing {

namespace {

/// A JACK server name that no other test uses, so that auto never finds one by chance.
QString unusedJackServer() {
    return QStringLiteral("ruvo-none-") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

PulseServer::PulseServer(Sink sink) {
    // The plain run of ctest leaves out the suites listed as starting a server of their own,
    // which run under the PulseAudio tests' lock: a suite that starts one there is not listed.
    if (qEnvironmentVariableIsSet("RUVO_PULSE_SERVER_UNLISTED")) {
        std::fprintf(stderr, "this suite starts a PulseAudio server of its own: name it in "
                             "ruvo_own_pulse_suites in tests/CMakeLists.txt\n");
        return;
    }
    // The script runs the command given to it beside the server and stops the server when it
    // ends; the command prints the address and waits for its standard input to close.
    QStringList args;
    if (sink == Sink::Default)
        args << QStringLiteral("--default-sink");
    args << QStringLiteral("bash") << QStringLiteral("-c")
         << QStringLiteral("printf '%s\\n' \"$PULSE_SERVER\"; exec cat >/dev/null");
    m_script.start(QStringLiteral(RUVO_SCRIPTS_DIR "/with-pulseaudio"), args);
    if (!m_script.waitForStarted(10000))
        return;
    while (!m_script.canReadLine() && m_script.state() == QProcess::Running)
        m_script.waitForReadyRead(200);
    if (m_script.canReadLine())
        m_address = QString::fromUtf8(m_script.readLine()).trimmed();
}

PulseServer::~PulseServer() {
    if (m_script.state() == QProcess::NotRunning)
        return;
    // End of file on its input ends the cat, so the command finishes and the script goes on to
    // stop the server; terminate() is only for a script that has not finished within 15 s.
    m_script.closeWriteChannel();
    if (!m_script.waitForFinished(15000))
        m_script.terminate(); // the script's trap still stops the server
    m_script.waitForFinished(5000);
}

QProcessEnvironment PulseServer::clientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), m_address);
    env.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("test_sink"));
    env.insert(QStringLiteral("PULSE_SOURCE"), QStringLiteral("test_sink.monitor"));
    env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), unusedJackServer());
    return env;
}

void PulseServer::useInThisProcess() const {
    // This changes the environment of the whole process, so it must come before the process opens
    // its first connection to the server.
    qputenv("PULSE_SERVER", m_address.toUtf8());
    qputenv("PULSE_SINK", "test_sink");
    qputenv("PULSE_SOURCE", "test_sink.monitor");
    qputenv("JACK_DEFAULT_SERVER", unusedJackServer().toUtf8());
}

QProcessEnvironment environmentWithoutServers(const QString &scratchDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"),
               QStringLiteral("unix:") + scratchDir + QStringLiteral("/no-such-server"));
    env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), unusedJackServer());
    return env;
}

bool pulseStreamPlaying() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(5000);
    // Each playing stream is one line of output. If pactl cannot run, the output is empty too and
    // the answer is false.
    return !pactl.readAllStandardOutput().trimmed().isEmpty();
}

MonitorRecording::MonitorRecording(const PulseServer &server, int channels) {
    m_recorder.setProcessEnvironment(server.clientEnvironment());
    m_recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_recorder.start(QStringLiteral("parecord"),
                     {QStringLiteral("--latency-msec=20"), QStringLiteral("-d"),
                      QStringLiteral("test_sink.monitor"), QStringLiteral("--raw"),
                      QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                      QStringLiteral("--channels=%1").arg(channels),
                      m_dir.filePath(QStringLiteral("rec.raw"))});
}

MonitorRecording::~MonitorRecording() {
    // After stop() there is usually nothing left to end here. m_recorder is declared after m_dir
    // and so is destroyed first, before the folder with its file is removed.
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.terminate();
        m_recorder.waitForFinished(5000);
    }
}

bool MonitorRecording::waitUntilRecording() {
    if (!m_recorder.waitForStarted(10000))
        return false;
    const QString path = m_dir.filePath(QStringLiteral("rec.raw"));
    for (int i = 0; i < 200 && m_recorder.state() == QProcess::Running; ++i) {
        // 4 * 48000 / 20 is 9600 bytes, or 2400 mono samples. The loop allows about 5 s for them:
        // 200 rounds of 25 ms.
        if (QFileInfo(path).size() >= 4 * kRate / 20) // 50 ms of the monitor's silence
            return true;
        QThread::msleep(25);
    }
    return false;
}

std::size_t MonitorRecording::samplesWritten() const {
    return static_cast<std::size_t>(QFileInfo(m_dir.filePath(QStringLiteral("rec.raw"))).size()) /
           sizeof(float);
}

std::vector<float> MonitorRecording::samplesSoFar() const {
    return readRawFloat(m_dir.filePath(QStringLiteral("rec.raw")));
}

std::vector<float> MonitorRecording::stop() {
    // Let the last samples travel from the sink to the file.
    QThread::msleep(200);
    m_recorder.terminate();
    m_recorder.waitForFinished(5000);
    return readRawFloat(m_dir.filePath(QStringLiteral("rec.raw")));
}

} // namespace ruvo::testing
