// The song heard as it is saved: `ruvo-cli sing` of a line of Pushkin recorded from the monitor
// of a private PulseAudio server's null sink, beside `ruvo-cli export --voice` of the same line
// (decoded by FFmpeg): the same length of sound, and the same rise and fall of its loudness,
// syllable by syllable. The live voice comes out of the same sources on the same timeline as
// the file.

#include "signal_test_util.h"
#include "support/pulse_server.h"
#include "support/signal_analysis.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ruvo::testing {
namespace {

constexpr int kRate = MonitorRecording::kRate;
/// 10 ms
constexpr std::size_t kStep = kRate / 100;

/// Mono samples of `path` at kRate, decoded by FFmpeg.
std::vector<float> decoded(const QString &path) {
    const ProcessRun run =
        runProcess(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "f32le", "-ac", "1",
                                              "-ar", QString::number(kRate), "-"});
    std::vector<float> samples(static_cast<std::size_t>(run.out.size()) / sizeof(float));
    std::memcpy(samples.data(), run.out.constData(), samples.size() * sizeof(float));
    return samples;
}

/// The loudness every 10 ms from the first sound (40 dB below the peak) to the last, as a
/// share of the loudest.
std::vector<double> envelope(const std::vector<float> &samples) {
    const float floor = peakOf(samples) * 0.01f;
    std::size_t first = 0;
    while (first < samples.size() && std::fabs(samples[first]) < floor)
        ++first;
    std::size_t last = samples.size();
    while (last > first && std::fabs(samples[last - 1]) < floor)
        --last;
    std::vector<double> levels;
    for (std::size_t at = first; at + kStep <= last; at += kStep)
        levels.push_back(rms(samples, {at, at + kStep}));
    double top = 0;
    for (const double level : levels)
        top = std::max(top, level);
    for (double &level : levels)
        level /= top;
    return levels;
}

/// Pearson's correlation of `a` and `b` over their common length.
double correlation(const std::vector<double> &a, const std::vector<double> &b) {
    const std::size_t n = std::min(a.size(), b.size());
    double meanA = 0;
    double meanB = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanA += a[i] / n;
        meanB += b[i] / n;
    }
    double ab = 0;
    double aa = 0;
    double bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return ab / std::sqrt(aa * bb);
}

TEST(HeardSong, TheSungLineIsHeardAsItIsSaved) {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg is missing (scripts/install-deps installs it)";
    PulseServer server;
    ASSERT_TRUE(server.started()) << "no PulseAudio server";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString poem = dir.filePath(QStringLiteral("line.txt"));
    {
        QFile file(poem);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("Мой дя'дя са'мых че'стных пра'вил\n").toUtf8());
    }
    const QString wav = dir.filePath(QStringLiteral("line.wav"));
    const ProcessRun saved =
        runCli({"export", "--defaults", "--voice", "low", "--rate", "48000", poem, "-o", wav});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    MonitorRecording recording(server);
    ASSERT_TRUE(recording.waitUntilRecording()) << "the monitor could not be recorded";
    const ProcessRun sung =
        runCli({"sing", "--defaults", "--voice", "low", "--audio", "pulse", poem},
               inEnvironment(server.clientEnvironment()));
    ASSERT_EQ(sung.exitCode, 0) << sung.err.toStdString();
    const std::vector<double> heard = envelope(recording.stop());
    const std::vector<double> file = envelope(decoded(wav));
    ASSERT_FALSE(heard.empty()) << "nothing was heard";
    ASSERT_FALSE(file.empty());
    const double r = correlation(heard, file);
    std::printf("heard %zu ms of song, saved %zu ms; loudness correlation %.3f\n",
                heard.size() * 10, file.size() * 10, r);
    EXPECT_NEAR(static_cast<double>(heard.size()), static_cast<double>(file.size()), 3.0)
        << "the heard song's length, in 10 ms, against the saved one's";
    EXPECT_GT(r, 0.9) << "the heard song rises and falls otherwise than the saved one";
}

} // namespace
} // namespace ruvo::testing
