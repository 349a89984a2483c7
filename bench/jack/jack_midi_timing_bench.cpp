// Timing of MIDI on JACK as a receiver counts it, in frames.
//
//   scripts/with-jack build/bin/jack_midi_timing_bench [--quick]
//
// ruvo-cli sequence --step 100 and --step 5 on the jack backend plays a note on every step into
// jack_midi_dump -a, which prints the frame each message arrived at. The intervals between
// consecutive note-ons: how far their median is from the sequencer's step (XO_Temp + 1 ms: 101
// and 6 ms; a step starts that long after the previous one's work ended, a few microseconds
// more), and the median, 99th percentile and largest error against the step and against the
// median interval (the jitter), in milliseconds and frames (one frame is 0.021 ms at 48 kHz;
// the goal is a p99 of at most 0.05 ms). Beside each, the yardstick run on the same
// server: the same steps sent from this process, on the steady clock, through RtMidi's JACK
// output, which writes every message at the start of a cycle (as the jack backend did before it
// wrote at frames); the ratio of the two p99s. A run in which the server reported a late cycle
// (an xrun: the dummy backend's timer thread was not run in time, and the server's frames fell
// behind the clock) is told and made again, at most three times in all. --quick plays a fifth
// of the steps.

#include "support/process_run.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <thread>
#include <vector>

namespace {

using ruvo::testing::cliPath;
using ruvo::testing::inEnvironment;
using ruvo::testing::runCli;

const QString kDumpPort = QStringLiteral("midi-monitor:input");

/// A client of the bench's own on the server: its sample rate, whether a port is there, and
/// the late cycles the server reports.
class ServerWatch {
public:
    ServerWatch() : m_client(jack_client_open("ruvo-bench-watch", JackNoStartServer, nullptr)) {
        if (!m_client)
            return;
        jack_set_xrun_callback(m_client, &ServerWatch::onXrun, this);
        jack_activate(m_client);
    }
    ~ServerWatch() {
        if (m_client)
            jack_client_close(m_client);
    }
    ServerWatch(const ServerWatch &) = delete;
    ServerWatch &operator=(const ServerWatch &) = delete;

    bool connected() const { return m_client != nullptr; }
    double sampleRate() const { return jack_get_sample_rate(m_client); }
    unsigned periodFrames() const { return jack_get_buffer_size(m_client); }
    int xruns() const { return m_xruns.load(); }
    bool hasPort(const QString &name) const { return connections(name) >= 0; }
    /// The connections of the port of that full name; -1 when there is no such port.
    int connections(const QString &name) const {
        const jack_port_t *port = jack_port_by_name(m_client, name.toUtf8().constData());
        return port ? jack_port_connected(port) : -1;
    }

private:
    static int onXrun(void *arg) {
        static_cast<ServerWatch *>(arg)->m_xruns.fetch_add(1);
        return 0;
    }

    jack_client_t *m_client;
    std::atomic<int> m_xruns{0};
};

/// Polls `done` every millisecond until it holds (true) or `timeoutMs` have passed (false).
template <typename Done> bool waitUntil(Done done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// jack_midi_dump -a (line-buffered, into a file: a pipe that is not read while ruvo-cli plays
/// would fill and stall the dump, which then loses what it receives) while it lives; the frames
/// of the note-ons it printed.
class Dump {
public:
    explicit Dump(const ServerWatch &watch) {
        m_log.open();
        m_process.setStandardOutputFile(m_log.fileName());
        m_process.start(
            QStringLiteral("stdbuf"),
            {QStringLiteral("-oL"), QStringLiteral("jack_midi_dump"), QStringLiteral("-a")});
        m_process.waitForStarted();
        waitUntil([&] { return watch.hasPort(kDumpPort); }, 10000);
    }
    ~Dump() { stop(); }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    /// The frames of the note-ons (velocity above 0) received, in order, once there are
    /// `expected` of them (or five seconds have passed).
    std::vector<std::int64_t> noteOnFrames(std::size_t expected) {
        std::vector<std::int64_t> frames;
        waitUntil(
            [&] {
                m_log.seek(0);
                frames = parsed(m_log.readAll());
                return frames.size() >= expected;
            },
            5000);
        return frames;
    }

private:
    static std::vector<std::int64_t> parsed(const QByteArray &text) {
        static const QRegularExpression line(
            QStringLiteral(R"(^\s*(\d+): 9[0-9a-f] [0-9a-f]{2} ([0-9a-f]{2}))"),
            QRegularExpression::MultilineOption);
        std::vector<std::int64_t> frames;
        for (const auto &match : line.globalMatch(QString::fromLatin1(text)))
            if (match.captured(2) != u"00")
                frames.push_back(match.captured(1).toLongLong());
        return frames;
    }

    QTemporaryFile m_log;
    QProcess m_process;
};

/// A note on every one of `steps` steps.
QByteArray pattern(int steps) {
    QByteArray line = "0001:";
    for (int i = 0; i < steps; ++i)
        line += "3C";
    return line;
}

/// ruvo-cli's index of the dump's port among the jack backend's devices.
int cliDeviceOfDump(const QProcessEnvironment &environment) {
    const auto run = runCli({QStringLiteral("devices")}, inEnvironment(environment));
    for (const QString &line : QString::fromUtf8(run.out).split(u'\n'))
        if (line.section(u'\t', 1) == kDumpPort)
            return line.section(u'\t', 0, 0).toInt();
    return -1;
}

std::vector<std::int64_t> ruvoRun(const ServerWatch &watch, int stepMs, int steps) {
    Dump dump(watch);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RUVO_MIDI"), QStringLiteral("jack"));
    const int device = cliDeviceOfDump(environment);
    if (device < 0) {
        std::printf("    ruvo-cli does not list %s\n", qPrintable(kDumpPort));
        return {};
    }
    const auto run =
        runCli({QStringLiteral("sequence"), QStringLiteral("--device"), QString::number(device),
                QStringLiteral("--step"), QString::number(stepMs), QStringLiteral("-")},
               [&] {
                   auto options = inEnvironment(environment);
                   options.input = pattern(steps);
                   return options;
               }());
    if (run.exitCode != 0)
        std::printf("    ruvo-cli sequence ended with %d: %s\n", run.exitCode, run.err.constData());
    return dump.noteOnFrames(static_cast<std::size_t>(steps));
}

/// The yardstick: the steps on the steady clock from this process, through RtMidi's JACK
/// output.
std::vector<std::int64_t> rtMidiRun(const ServerWatch &watch, int stepMs, int steps) {
    Dump dump(watch);
    RtMidiOut out(RtMidi::UNIX_JACK, "ruvo-bench-rtmidi");
    // The dump's port shows before its client is active, and RtMidi's connection to it is
    // then refused without a word: opened again until the server runs the connection.
    const bool connected = waitUntil(
        [&] {
            if (out.isPortOpen())
                out.closePort();
            for (unsigned i = 0; i < out.getPortCount(); ++i)
                if (out.getPortName(i) == kDumpPort.toStdString())
                    out.openPort(i, "out");
            return waitUntil([&] { return watch.connections(kDumpPort) > 0; }, 50);
        },
        10000);
    if (!connected) {
        std::printf("    RtMidi could not connect to %s\n", qPrintable(kDumpPort));
        return {};
    }
    const std::vector<unsigned char> noteOn = {0x90, 0x3C, 0x64};
    const std::vector<unsigned char> noteOff = {0x80, 0x3C, 0x00};
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) {
        std::this_thread::sleep_until(next);
        out.sendMessage(&noteOff);
        out.sendMessage(&noteOn);
        next += std::chrono::milliseconds(stepMs + 1);
    }
    out.sendMessage(&noteOff);
    return dump.noteOnFrames(static_cast<std::size_t>(steps));
}

/// The 50th, 99th and 100th percentiles of how far values are from a reference, in ms.
struct Spread {
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

Spread spreadAbout(const std::vector<double> &intervalsMs, double referenceMs) {
    std::vector<double> off;
    off.reserve(intervalsMs.size());
    for (double interval : intervalsMs)
        off.push_back(std::abs(interval - referenceMs));
    if (off.empty())
        return {};
    std::sort(off.begin(), off.end());
    const auto at = [&off](double q) {
        return off[static_cast<std::size_t>(q * static_cast<double>(off.size() - 1))];
    };
    return {at(0.5), at(0.99), off.back()};
}

struct Errors {
    std::size_t intervals = 0;
    /// against the step (XO_Temp + 1 ms)
    Spread error;
    /// how far the median interval is from the step
    double medianOffsetMs = 0;
    /// about the median interval: the jitter
    Spread jitter;
};

/// The intervals between `frames` against `stepMs` + 1 ms and against their median.
Errors intervalErrors(const std::vector<std::int64_t> &frames, int stepMs, double rate) {
    std::vector<double> intervalsMs;
    for (std::size_t i = 1; i < frames.size(); ++i)
        intervalsMs.push_back(static_cast<double>(frames[i] - frames[i - 1]) * 1000.0 / rate);
    if (intervalsMs.empty())
        return {};
    std::vector<double> sorted = intervalsMs;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double stepMsWhole = stepMs + 1.0;
    return {intervalsMs.size(), spreadAbout(intervalsMs, stepMsWhole), median - stepMsWhole,
            spreadAbout(intervalsMs, median)};
}

void printSpread(const char *what, const Spread &spread, double frameMs) {
    std::printf("%s p50 %.3f p99 %.3f max %.3f ms (%.0f / %.0f / %.0f frames)", what, spread.p50Ms,
                spread.p99Ms, spread.maxMs, spread.p50Ms / frameMs, spread.p99Ms / frameMs,
                spread.maxMs / frameMs);
}

/// Runs `play` until the server reports no late cycle during it (at most three times) and
/// prints each run's errors; returns those of the last.
template <typename Play>
Errors measure(const char *label, ServerWatch &watch, int stepMs, int steps, Play play) {
    Errors errors;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const int xrunsBefore = watch.xruns();
        const std::vector<std::int64_t> frames = play(watch, stepMs, steps);
        const int xruns = watch.xruns() - xrunsBefore;
        errors = intervalErrors(frames, stepMs, watch.sampleRate());
        const double frameMs = 1000.0 / watch.sampleRate();
        std::printf("%-24s --step %3d: %4zu intervals, median %+.3f ms off the step;", label,
                    stepMs, errors.intervals, errors.medianOffsetMs);
        if (xruns)
            std::printf(" %d late cycles on the server%s", xruns, attempt < 3 ? ", again" : "");
        std::printf("\n   ");
        printSpread(" error against the step", errors.error, frameMs);
        std::printf("\n   ");
        printSpread(" jitter (about the median)", errors.jitter, frameMs);
        std::printf("\n");
        std::fflush(stdout);
        if (xruns == 0 || attempt == 3)
            break;
    }
    return errors;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("RUVO_JACK_DIR")) {
        std::fprintf(stderr, "run under scripts/with-jack (make bench does)\n");
        return 2;
    }
    ServerWatch watch;
    if (!watch.connected()) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    const bool quick = QCoreApplication::arguments().contains(QStringLiteral("--quick"));
    std::printf("JACK at %.0f Hz, %u frames a cycle (one frame %.4f ms); %s\n", watch.sampleRate(),
                watch.periodFrames(), 1000.0 / watch.sampleRate(), qPrintable(cliPath()));
    for (const int stepMs : {100, 5}) {
        const int steps = (stepMs == 100 ? 200 : 1000) / (quick ? 5 : 1);
        const Errors ruvo = measure("ruvo-cli, jack backend", watch, stepMs, steps, ruvoRun);
        const Errors yardstick = measure("RtMidi's JACK output", watch, stepMs, steps, rtMidiRun);
        if (yardstick.jitter.p99Ms > 0 && yardstick.error.p99Ms > 0)
            std::printf("    p99 of ruvo-cli / RtMidi: error %.4f, jitter %.4f\n",
                        ruvo.error.p99Ms / yardstick.error.p99Ms,
                        ruvo.jitter.p99Ms / yardstick.jitter.p99Ms);
    }
    return 0;
}
