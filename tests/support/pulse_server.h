#pragma once
// A private PulseAudio server with a null sink that a test starts for itself (through
// scripts/with-pulseaudio), a recorder of its monitor (parecord, raw float at 48 kHz), and
// what the tests that the script runs ask of their server.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace ruvo::testing {

class PulseServer {
public:
    /// The null sink's settings: without rewinds (the timing tests' sink), or PulseAudio's
    /// default, which rewinds as a desktop's sink does (see scripts/with-pulseaudio).
    enum class Sink { NoRewinds, Default };

    /// Starts the server; started() tells whether it came up.
    explicit PulseServer(Sink sink = Sink::NoRewinds);
    /// Stops the server (the script stops it by its process id).
    ~PulseServer();
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    bool started() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    /// The environment of a client of this server (and of no JACK server).
    QProcessEnvironment clientEnvironment() const;
    /// Points this process's own PulseAudio clients at the server.
    void useInThisProcess() const;

private:
    QProcess m_script;
    QString m_address;
};

/// An environment in which no sound server can be reached.
QProcessEnvironment environmentWithoutServers(const QString &scratchDir);

/// True when some client plays a stream on the PulseAudio server of this process's environment
/// (the one scripts/with-pulseaudio started).
bool pulseStreamPlaying();

class MonitorRecording {
public:
    static constexpr int kRate = 48000;

    /// Records `channels` channels (1: the sink's two mixed down; 2: as played, interleaved).
    explicit MonitorRecording(const PulseServer &server, int channels = 1);
    ~MonitorRecording();
    /// True once the recorder runs and writes samples.
    bool waitUntilRecording();
    /// How many samples the recorder has written so far; it goes on.
    std::size_t samplesWritten() const;
    /// The samples the recorder has written so far; it goes on.
    std::vector<float> samplesSoFar() const;
    /// Stops the recorder and returns the samples.
    std::vector<float> stop();

private:
    QTemporaryDir m_dir;
    QProcess m_recorder;
};

} // namespace ruvo::testing
