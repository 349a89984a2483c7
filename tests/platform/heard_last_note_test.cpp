// The last note of a playback on the built-in synthesizer, recorded from a private sound
// server: ruvo-cli lets it sound for its time and plays it out before it closes the device.

#include "cli_recording.h"
#include "support/pulse_server.h"
#include "support/signal_analysis.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using ruvo::testing::MonitorRecording;

constexpr int kRate = MonitorRecording::kRate;
constexpr std::size_t kFrame = kRate / 100; // 10 ms

/// The power of `hz` in every 10 ms of the recording.
std::vector<double> powerEnvelope(const std::vector<float> &samples, double hz) {
    std::vector<double> powers;
    for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame)
        powers.push_back(ruvo::testing::goertzelPower(samples, {at, at + kFrame}, hz, kRate));
    return powers;
}

/// How long `hz` is heard, in milliseconds: from the first 10 ms where its power reaches a
/// tenth of its peak to the last where it is within 20 dB of it. 0 when it is never heard.
int heardMs(const std::vector<float> &samples, double hz) {
    const std::vector<double> powers = powerEnvelope(samples, hz);
    if (powers.empty())
        return 0;
    const double peak = *std::max_element(powers.begin(), powers.end());
    // far below a note at the synthesizer's gain: silence, or another note's leakage
    if (peak < 1e-6)
        return 0;
    const auto onset =
        std::find_if(powers.begin(), powers.end(), [peak](double p) { return p >= 0.1 * peak; });
    const auto end =
        std::find_if(powers.rbegin(), powers.rend(), [peak](double p) { return p >= 0.01 * peak; });
    return static_cast<int>((end.base() - onset) * 10);
}

struct LastNoteCase {
    const char *name;
    QStringList args; ///< FILE is replaced by the case's input
    QByteArray input;
    double hz;  ///< the last note's pitch, which no note before it has
    int noteMs; ///< the time the playback gives the last note
};

/// Of the release after the device's All Notes Off, at least this much is heard within 20 dB of
/// the note's peak (the piano of the General MIDI fonts): a device closed at once cuts it.
constexpr int kReleaseHeardMs = 50;

TEST(HeardLastNote, SoundsItsWholeTimeBeforeTheDeviceCloses) {
    const LastNoteCase cases[] = {
        // one step (301 ms): a device closed right after the note-on sounds nothing
        {"sequence of one note",
         {"sequence", "--step", "300", "--device", "0", "--audio", "pulse", "FILE"},
         "0001:45\r\n",
         440,
         301},
        // the note calculator's pattern: the note and three empty steps, 101 ms each
        {"note --play --midi",
         {"note", "1A3", "--play", "--midi", "--device", "0", "--audio", "pulse"},
         {},
         440,
         404},
        // A4 for 600 ms, then C3 (far below A4 and its overtones) for the 301 ms of its step:
        // a half note at tempo 300
        {"play --midi",
         {"play", "--defaults", "--midi", "--tempo", "300", "--device", "0", "--audio", "pulse",
          "FILE"},
         "\xd0\xbc\xd0\xb8'\xd0\xbb\xd1\x83", // ми'лу
         261.626,
         301},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const LastNoteCase &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args = c.args;
        const QString input = dir.filePath(QStringLiteral("input.txt"));
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.input);
        file.close();
        args.replaceInStrings(QStringLiteral("FILE"), input);
        const std::vector<float> samples = ruvo::testing::recordCliRun(args);
        ASSERT_FALSE(samples.empty()) << "nothing was recorded";
        const int heard = heardMs(samples, c.hz);
        std::printf("%s: the last note heard for %d ms\n", c.name, heard);
        EXPECT_GE(heard, c.noteMs + kReleaseHeardMs);
    }
}

} // namespace
